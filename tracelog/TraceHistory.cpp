/*
 * Joins name and value once, at construction, and replaces getColor() itself, so overrideColor is
 * not consulted.
 */
#include "tracelog/TraceHistory.h"

TraceHistory::TraceHistory(const std::string& fullName, const std::string& value)
    : TraceComment(-1, fullName + " = " + value)
{
}

COLORREF TraceHistory::getColor() const
{
    return RGB(0, 0, 255);
}
