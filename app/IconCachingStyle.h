#pragma once

#include <QHash>
#include <QIcon>
#include <QProxyStyle>

// The application's style with its standard icons made once: every MDI child builds a system
// menu with half a dozen of them, and the style decodes their images anew for each request,
// which made opening a thousand pages spend a sixth of its time reading the same PNG files.
// Only requests without a style option are kept (they depend on nothing but the icon and the
// layout direction); the rest go to the base style. GUI thread only.
class IconCachingStyle : public QProxyStyle {
    Q_OBJECT

  public:
    // Wraps the application's current style, unless it is wrapped already.
    static void install();

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

  private:
    explicit IconCachingStyle(QStyle* base);

    mutable QHash<quint64, QIcon> icons_;
};
