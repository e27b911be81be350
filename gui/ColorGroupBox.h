#pragma once

#include "gui/ColorControl.h"

#include <QGroupBox>

// The titled frame of a label frame. The frame's items are its siblings laid over it, not its
// children, so the group box only paints its background colour (the button-face colour of the
// palette when the control is made), a plain border and its title in its text colour (black).
// Colours set before the control is shown are used when it is first painted; a change repaints
// at once.
//
// Threads: GUI thread only, like every widget.
class ColorGroupBox : public ColorControl<QGroupBox> {
    Q_OBJECT
  public:
    explicit ColorGroupBox(const QString& title = QString(), QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};
