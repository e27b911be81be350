#pragma once

#include <cstddef>
#include <string_view>

// The length of the well-formed UTF-8 sequence that starts text[at] (1 to 4 bytes of a
// character beyond ASCII: 2, 3 or 4), or 0 when none starts there. The exports write such
// sequences as they are and escape every other byte.
std::size_t utf8SequenceLength(std::string_view text, std::size_t at);
