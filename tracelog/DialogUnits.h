#pragma once

#include <QSize>

class QWidget;

// Converts the dialog units in which the window layouts are given into pixels of a widget's
// font: a horizontal unit is a quarter of the average character width, a vertical one an
// eighth of the character height.
class DialogUnits {
  public:
    static QSize toPixels(const QWidget& widget, int width, int height);
    static int toPixelsX(const QWidget& widget, int units);
    static int toPixelsY(const QWidget& widget, int units);
};
