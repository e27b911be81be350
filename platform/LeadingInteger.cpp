/*
 * Gathers the digits in a long long and caps the magnitude at INT_MAX + 1 after each one, so no
 * digit string, however long, can overflow it. With a 32-bit int that cap lets -2147483648 come
 * out exact, while 2147483648 is clamped to 2147483647.
 */
#include "platform/LeadingInteger.h"

#include <algorithm>
#include <cctype>
#include <climits>

int leadingInteger(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    constexpr long long kBeyondInt = static_cast<long long>(INT_MAX) + 1;
    long long magnitude = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        magnitude = std::min(magnitude * 10 + (text[i] - '0'), kBeyondInt);
    return static_cast<int>(std::clamp<long long>(negative ? -magnitude : magnitude, INT_MIN, INT_MAX));
}
