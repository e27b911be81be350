/*
 * Starts the base with an empty text and fills it in the body, where the variable arguments can be
 * read; they must match the conversions in the loaded format.
 */
#include "tracelog/TraceFormatComment.h"

#include "platform/TextFormat.h"
#include "res/StringTable.h"

#include <cstdarg>

TraceFormatComment::TraceFormatComment(int index, unsigned formatId, ...) : TraceComment(index, std::string())
{
    const std::string format = StringTable::load(formatId).value_or(std::string());
    va_list arguments;
    va_start(arguments, formatId);
    text = TextFormat::vformat(kMaxTextLength + 1, format.c_str(), arguments);
    va_end(arguments);
}
