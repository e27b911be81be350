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
};
