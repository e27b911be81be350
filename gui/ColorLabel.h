#pragma once

#include "gui/ColorControl.h"

#include <QLabel>

// The static text of a label item, painted with its own text colour (black) and background
// colour (the button-face colour of the palette when the control is made). Colours set before
// the control is shown are used when it is first painted; a change repaints at once.
//
// Threads: GUI thread only, like every widget.
class ColorLabel : public ColorControl<QLabel> {
    Q_OBJECT
  public:
    explicit ColorLabel(const QString& text = QString(), QWidget* parent = nullptr);
};
