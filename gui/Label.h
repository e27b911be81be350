#pragma once

#include "gui/KeptColors.h"

#include <QPointer>

#include "gui/ColorLabel.h"

// A static text on the page grid. Built and shown on the GUI thread; its colours may be set
// from any thread (kept, then written to the control on the GUI thread).
class Label : public KeptColors<GuiItem> {
  public:
    Label();

    std::unique_ptr<GuiObject> createSameClass() const override;
    bool setAttribute(const std::string& name, const std::string& value) override;
    void copyFrom(const GuiObject& other) override;

    bool create(CKVTView& view) override;
    QSize getPreferredSize() override;
    QWidget* getWnd() const override;
    void syncControl() override;

    ColorLabel* staticText() const { return staticText_; }

    std::string labelText;

  private:
    QPointer<ColorLabel> staticText_;
    QSize preferredSize_;
};
