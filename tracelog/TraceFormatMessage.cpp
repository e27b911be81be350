#include "tracelog/TraceFormatMessage.h"

#include "platform/TextFormat.h"
#include "res/StringTable.h"

#include <cstring>
#include <optional>

namespace {

constexpr char kSystemTextMarker = '\xAE';

std::optional<std::string> systemText(int code)
{
    // strerrordesc_np tells known codes apart; strerror_r gives the text in the user's locale.
    if (strerrordesc_np(code) == nullptr)
        return std::nullopt;
    char buffer[256];
    const std::string text = strerror_r(code, buffer, sizeof buffer);
    // Only the first line: a log row is one line.
    return text.substr(0, text.find_first_of("\r\n"));
}

std::string unknownErrorText(int code)
{
    const std::string format = StringTable::load(IDS_UNKNOWN_ERROR).value_or(std::string());
    return TextFormat::format(128, format.c_str(), code, code);
}

} // namespace

TraceFormatMessage::TraceFormatMessage(int index, int code) : TraceError(index, 0, messageText(code)) {}

std::string TraceFormatMessage::messageText(int code)
{
    if (auto text = systemText(code))
        return *text;
    const auto entry = code >= 0 ? StringTable::load(static_cast<unsigned>(code)) : std::nullopt;
    if (entry && !entry->empty() && entry->front() == kSystemTextMarker)
        return entry->substr(1);
    return unknownErrorText(code);
}
