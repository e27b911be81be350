/*
 * Answers repeated standard-icon requests from a hash filled on first use, and installs itself
 * around a newly made instance of the current style.
 */
#include "app/IconCachingStyle.h"

#include <QApplication>
#include <QStyleFactory>
#include <QWidget>

IconCachingStyle::IconCachingStyle(QStyle* base) : QProxyStyle(base) {}

void IconCachingStyle::install()
{
    if (qobject_cast<IconCachingStyle*>(QApplication::style()) != nullptr)
        return;
    // The proxy owns its base, so it gets an instance of its own, not the one setStyle() replaces.
    QStyle* base = QStyleFactory::create(QApplication::style()->name());
    if (base == nullptr)
        return; // a style the factory cannot make again is left as it is
    QApplication::setStyle(new IconCachingStyle(base));
}

QIcon IconCachingStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                     const QWidget* widget) const
{
    if (option != nullptr)
        return QProxyStyle::standardIcon(icon, option, widget);
    const Qt::LayoutDirection direction =
        widget != nullptr ? widget->layoutDirection() : QGuiApplication::layoutDirection();
    // The low bit holds the direction: icon 9 gives key 18 left to right and 19 right to left.
    const quint64 key = (quint64(quint32(icon)) << 1) | (direction == Qt::RightToLeft ? 1U : 0U);
    auto cached = icons_.constFind(key);
    if (cached == icons_.constEnd())
        cached = icons_.insert(key, QProxyStyle::standardIcon(icon, option, widget));
    return *cached;
}
