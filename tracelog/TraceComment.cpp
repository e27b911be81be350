/*
 * Keeps the line's text and puts the base class's time before it; the constructor without an index
 * passes -1, meaning none.
 */
#include "tracelog/TraceComment.h"

#include <utility>

TraceComment::TraceComment(std::string text) : TraceComment(-1, std::move(text)) {}

TraceComment::TraceComment(int index, std::string text) : TraceEvent(index), text(std::move(text)) {}

std::string TraceComment::getText() const
{
    return TraceEvent::getText() + text;
}

COLORREF TraceComment::defaultColor() const
{
    return RGB(0, 128, 0);
}
