/*
 * Scales layout sizes by the widget's current font.
 */
#include "tracelog/DialogUnits.h"

#include <QFontMetrics>
#include <QWidget>

QSize DialogUnits::toPixels(const QWidget& widget, int width, int height)
{
    return QSize(toPixelsX(widget, width), toPixelsY(widget, height));
}

int DialogUnits::toPixelsX(const QWidget& widget, int units)
{
    // Adding half the divisor rounds to the nearest pixel: 50 units at width 7 give 352 / 4 = 88.
    return (units * widget.fontMetrics().averageCharWidth() + 2) / 4;
}

int DialogUnits::toPixelsY(const QWidget& widget, int units)
{
    return (units * widget.fontMetrics().height() + 4) / 8;
}
