#pragma once

#include "gui/Item.h"
#include "gui/KeptColors.h"

#include <QPointer>

#include "gui/ColorButton.h"

// A value shown as a check box that only the program changes: "TRUE" in any letter case
// checks it, any other value unchecks it.
//
// Threads: setValue on the delivering thread (the kept state), the box written on the GUI
// thread (ControlSync); everything else on the GUI thread.
class CheckItem : public KeptColors<Item> {
  public:
    static constexpr int LABEL_LEFT = 0;
    static constexpr int LABEL_RIGHT = 1;

    CheckItem();

    std::unique_ptr<GuiObject> createSameClass() const override;
    bool setAttribute(const std::string& name, const std::string& value) override;
    void copyFrom(const GuiObject& other) override;

    bool create(CKVTView& view) override;
    // The box and caption sit at the bottom of the cell, centred (alignment left or centre) or
    // at its right edge (alignment right), as a check box button draws its content.
    void layout(CKVTView& view, CellRect& rect, bool place) override;
    QSize getPreferredSize() override;
    QWidget* getWnd() const override;
    void syncControl() override;

    void setValue(const std::string& value) override;
    // "TRUE", "FALSE" or "MAYBE".
    std::string getValue() const override;

    ColorButton* button() const { return button_; }

    std::string labelText;
    int labelPosition = LABEL_LEFT;

  private:
    QPointer<ColorButton> button_;
    Qt::CheckState checkState_ = Qt::Unchecked; // guarded by keptStateMutex()
    QSize preferredSize_;
};
