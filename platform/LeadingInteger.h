#pragma once

#include <string_view>

// The C atoi reading (leading blanks, an optional sign, the leading digits, 0 without digits)
// without its undefined overflow: values beyond int saturate at INT_MIN and INT_MAX.
int leadingInteger(std::string_view text);
