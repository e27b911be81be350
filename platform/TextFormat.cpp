/*
 * Formatting runs vsnprintf twice, once to learn the length and once to write, and the variadic
 * entry point forwards to the va_list one. Doubles take a separate route through std::to_chars.
 */
#include "platform/TextFormat.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

std::string TextFormat::vformat(std::size_t limit, const char* format, std::va_list arguments)
{
    if (limit == 0 || format == nullptr)
        return {};
    // Measuring uses up the va_list it is given, so it works on a copy and leaves the original for
    // the second pass.
    std::va_list measuring;
    va_copy(measuring, arguments);
    const int needed = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (needed <= 0)
        return {};
    const std::size_t length = std::min(static_cast<std::size_t>(needed), limit - 1);
    // The extra byte takes the terminator, which resize cuts off: with limit 8 and 10 characters
    // needed, 7 remain.
    std::string text(static_cast<std::size_t>(needed) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.resize(length);
    return text;
}

std::string TextFormat::format(std::size_t limit, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::string text = vformat(limit, format, arguments);
    va_end(arguments);
    return text;
}

std::string TextFormat::shortestDecimal(double value)
{
    if (!std::isfinite(value))
        return {};
    if (value == 0.0)
        return "0"; // not "-0"
    // The longest shortest fixed form of a double (a subnormal) has about 330 characters.
    std::array<char, 400> buffer{};
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    return error == std::errc() ? std::string(buffer.data(), end) : std::string();
}
