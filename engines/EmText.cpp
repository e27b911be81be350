/*
 * Fills the fixed buffer through one bounded append, which writes the terminator after each
 * character it keeps.
 */
#include "engines/EmText.h"

#include <charconv>

void EmText::clear()
{
    length_ = 0;
    chars_[0] = '\0';
}

void EmText::append(char character)
{
    if (length_ == capacity)
        return;
    chars_[length_++] = character;
    chars_[length_] = '\0';
}

void EmText::append(std::string_view text)
{
    for (const char character : text)
        append(character);
}

void EmText::appendInteger(std::int64_t number)
{
    // Room for the longest 64-bit number, 20 characters with its sign.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    append(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}
