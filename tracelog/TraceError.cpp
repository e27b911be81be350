/*
 * Puts the base class's time before its text and picks the default colour by kind, which an
 * override colour still beats in getColor().
 */
#include "tracelog/TraceError.h"

#include <utility>

TraceError::TraceError(int index, int kind, std::string text)
    : TraceEvent(index), kind(kind), text(std::move(text))
{
}

std::string TraceError::getText() const
{
    return TraceEvent::getText() + text;
}

COLORREF TraceError::defaultColor() const
{
    switch (kind) {
    case 0: return RGB(128, 0, 0);
    case 1: return RGB(0, 128, 0);
    default: return RGB(0, 0, 0);
    }
}
