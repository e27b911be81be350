#pragma once

#include "engines/EmField.h"
#include "engines/EmText.h"

#include <cstdint>

// The value and the display text that a conversion rule makes of the number it read.
struct EmConversion {
    std::int64_t value = 0;
    bool hasText = false;
    EmText text;
};

// For the rules that turn one number into a value and perhaps a text (all but digits, line
// and group). The text is built only when `buildText` is set.
EmConversion convertEmNumber(EmRule rule, std::int64_t number, bool buildText);
