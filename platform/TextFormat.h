#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

// printf-style formatting into a std::string of bounded length: a text that would be longer
// than limit - 1 characters is cut there, as a fixed buffer of limit bytes would hold it.
class TextFormat {
  public:
    static std::string vformat(std::size_t limit, const char* format, std::va_list arguments);
    static std::string format(std::size_t limit, const char* format, ...)
        __attribute__((format(printf, 2, 3)));
    // A number in decimal the shortest way that reads back as the same double: no exponent, no
    // trailing zeros, no point for whole numbers ("-85", "-14.5"), "0" for -0, and the empty
    // text for infinities and NaN.
    static std::string shortestDecimal(double value);
};
