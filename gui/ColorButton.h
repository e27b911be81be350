#pragma once

#include "gui/ColorControl.h"

#include <QCheckBox>

// The check box of a check item: shows a value, so a click or a key press never changes its
// state; only setChecked()/setCheckState() do. Painted with its own text colour (black) and
// background colour (the button-face colour of the palette when the control is made); colours
// set before the control is shown are used when it is first painted; a change repaints at once.
//
// Threads: GUI thread only, like every widget.
class ColorButton : public ColorControl<QCheckBox> {
    Q_OBJECT
  public:
    explicit ColorButton(const QString& caption = QString(), QWidget* parent = nullptr);

  protected:
    void nextCheckState() override;
};
