/*
 * Passes index and text to TraceComment and changes only the default colour.
 */
#include "tracelog/TraceNote.h"

#include <utility>

TraceNote::TraceNote(int index, std::string text) : TraceComment(index, std::move(text)) {}

COLORREF TraceNote::defaultColor() const
{
    return RGB(255, 0, 255);
}
