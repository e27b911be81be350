#pragma once

#include "platform/ColorRef.h"

#include <QColor>

#include <string>

// The colour language of the GUI definition, the backends and the threshold actions: one of
// twelve names (exact, case-sensitive) or "red,green,blue" read as C sscanf reads "%i,%i,%i"
// (decimal, 0x hexadecimal or 0 octal, optional sign, blanks before each number), each number
// reduced to its low 8 bits. Pure functions; any thread.
class ColorNames {
  public:
    // True with `colour` set when `colourText` names a colour; false with `colour` unchanged.
    static bool parseColour(const std::string& colourText, COLORREF& colour);
    static QColor toQColor(COLORREF colour);
    static COLORREF fromQColor(const QColor& colour);
};
