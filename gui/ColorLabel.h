#pragma once

#include "platform/ColorRef.h"

#include <QLabel>

// The static text of a label item, painted with its own text colour (black) and background
// colour (the button-face colour of the palette when the control is made). Colours set before
// the control is shown are used when it is first painted; a change repaints at once.
//
// Threads: GUI thread only, like every widget.
class ColorLabel : public QLabel {
    Q_OBJECT
public:
    explicit ColorLabel(const QString& text = QString(), QWidget* parent = nullptr);

    void setTextColor(COLORREF colour);
    void setBackgroundColor(COLORREF colour);
    COLORREF textColor() const { return textColor_; }
    COLORREF backgroundColor() const { return backgroundColor_; }

private:
    void applyColours();

    COLORREF textColor_;
    COLORREF backgroundColor_;
};
