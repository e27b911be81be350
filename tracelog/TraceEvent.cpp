/*
 * Stamps an event at construction and renders it from short printf-style pieces. getLine() joins
 * the sequence, index and thread columns with the virtual getText(), so a derived class that
 * extends getText() changes both the row and the full line. Colour works likewise: getColor()
 * prefers the override and otherwise asks the derived class's defaultColor().
 */
#include "tracelog/TraceEvent.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include <unistd.h>

namespace {

// The process-wide event counter: starts at 0 and advances once for every event created.
std::atomic<int> nextSequence{0};

// Short numeric fields only: every caller's output fits the buffer.
__attribute__((format(printf, 1, 2))) std::string formatted(const char* format, ...)
{
    char buffer[48];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    return length > 0 ? std::string(buffer) : std::string();
}

} // namespace

// Relaxed order is enough, as the counter only has to hand out distinct numbers and guards no
// other data.
TraceEvent::TraceEvent(int index)
    : time(std::time(nullptr)), index(index), threadId(static_cast<std::uint32_t>(gettid())),
      sequence(nextSequence.fetch_add(1, std::memory_order_relaxed))
{
}

COLORREF TraceEvent::getColor() const
{
    return hasOverrideColor ? overrideColor : defaultColor();
}

std::string TraceEvent::getText() const
{
    std::tm local{};
    localtime_r(&time, &local);
    char buffer[32];
    const std::size_t length = std::strftime(buffer, sizeof buffer, "%H:%M:%S  ", &local);
    return std::string(buffer, length);
}

std::string TraceEvent::getIndexText() const
{
    return index == -1 ? std::string() : formatted("%d  ", index);
}

// Sequence 12, index 3 and thread 0x1a2b give "000012| 0003  00001a2b " ahead of the text. Without
// an index, six blanks take the place of the four digits and two blanks, so the columns stay
// aligned.
std::string TraceEvent::getLine() const
{
    std::string line = formatted("%06d| ", sequence);
    line += index == -1 ? std::string(6, ' ') : formatted("%04d  ", index);
    line += getThreadText();
    line += getText();
    return line;
}

std::string TraceEvent::getThreadText() const
{
    return formatted("%08x ", static_cast<unsigned>(threadId));
}

int TraceEvent::getLineCount() const
{
    return 1;
}

int TraceEvent::getIndex() const
{
    return index;
}

void TraceEvent::setOverrideColor(COLORREF colour)
{
    overrideColor = colour;
    hasOverrideColor = true;
}
