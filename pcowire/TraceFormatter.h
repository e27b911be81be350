#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One argument of a compressed trace, as its type letter hands it to the format.
struct TraceArgument {
    enum class Kind { Integer, Real, Text };
    Kind kind = Kind::Integer;
    std::uint32_t integer = 0;
    double real = 0;
    // Points into the trace's bytes; the byte after the view is the text's NUL.
    std::string_view text;
};

// printf for formats that come from outside: every conversion is checked against the kind
// of the argument it would take before that argument is used, %n is never honoured, and no
// argument is read that is not in the list. Flags, widths, precisions (also given by "*") and
// length modifiers behave as in C's printf on the 32-bit handset side: int, long, size_t and
// pointers are 32 bits wide, so a conversion asking for 64 bits has no matching argument.
// %p prints the 32-bit value as eight upper-case hex digits, as the trace tools show it.
class TraceFormatter {
  public:
    enum class Status {
        Ok,
        ArgumentFault, // a conversion without an argument of its kind, or %n
        Malformed,     // a conversion that printf does not know
    };

    // Writes the formatted text to out, cut to maxLength characters.
    static Status format(std::string& out, std::string_view format,
                         const std::vector<TraceArgument>& arguments, std::size_t maxLength);
};
