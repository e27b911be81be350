#pragma once

#include "platform/ColorRef.h"

#include <QColor>

// A trace row's colour, kept as COLORREF with the event, as Qt paints it.
inline QColor toQColor(COLORREF colour)
{
    return QColor(redOf(colour), greenOf(colour), blueOf(colour));
}
