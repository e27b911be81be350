#pragma once

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

// The number a delivered text holds ("-85", "52.5162723"), when the whole text is one finite
// number; nothing for the blank and for any other text.
inline std::optional<double> numberOfText(std::string_view text)
{
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}
