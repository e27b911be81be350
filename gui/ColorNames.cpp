/*
 * Turns colour text into a COLORREF and converts between COLORREF and QColor. parseColour looks
 * the text up in a fixed name table first and falls back to three comma-separated integers. The
 * scanners share one position that moves forward through the text, so each number starts where the
 * previous one stopped. The functions keep no state between calls.
 */
#include "gui/ColorNames.h"

#include <array>
#include <cctype>
#include <cstdint>

namespace {

struct NamedColour {
    const char* name;
    COLORREF colour;
};

constexpr std::array<NamedColour, 12> kColourNames{{
    {"white", RGB(255, 255, 255)},
    {"black", RGB(0, 0, 0)},
    {"blue", RGB(0, 0, 255)},
    {"green", RGB(0, 255, 0)},
    {"red", RGB(255, 0, 0)},
    {"yellow", RGB(255, 255, 0)},
    {"magenta", RGB(255, 0, 255)},
    {"cyan", RGB(0, 255, 255)},
    {"orange", RGB(255, 165, 0)},
    {"redorange", RGB(255, 69, 0)},
    {"purple", RGB(160, 32, 240)},
    {"greenblue", RGB(46, 139, 87)},
}};

int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Larger than every base used here, so a character that is no digit ends the digit loop.
    return 99;
}

// Reads one number the way scanf's "%i" does: blanks, an optional sign, then 0x hexadecimal,
// 0 octal or decimal digits. Only the low bits are kept (modulo 2^32, which keeps the low 8
// bits exact), so no input length can overflow.
bool scanInteger(const std::string& text, std::size_t& position, std::uint32_t& number)
{
    while (position < text.size() && std::isspace(static_cast<unsigned char>(text[position])))
        ++position;
    bool negative = false;
    if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
        negative = text[position] == '-';
        ++position;
    }
    int base = 10;
    if (position < text.size() && text[position] == '0') {
        base = 8;
        // The prefix counts only when a hexadecimal digit follows. "0x1F" is read in base 16 as
        // 31, while "0xg" stays octal, yields 0 and leaves the position on the x.
        const bool hexPrefix = position + 2 < text.size() &&
                               (text[position + 1] == 'x' || text[position + 1] == 'X') &&
                               digitValue(text[position + 2]) < 16;
        if (hexPrefix) {
            base = 16;
            position += 2;
        }
    }
    const std::size_t firstDigit = position;
    std::uint32_t value = 0;
    while (position < text.size() && digitValue(text[position]) < base) {
        value =
            value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digitValue(text[position]));
        ++position;
    }
    // A lone "0" passes, because its zero is still unread here and counts as an octal digit.
    if (position == firstDigit)
        return false;
    // Unsigned negation wraps, so "-1" becomes 0xFFFFFFFF, whose low 8 bits are 255.
    number = negative ? 0u - value : value;
    return true;
}

// A comma must follow a number directly, though blanks may follow the comma: "1, 2, 3" is read, "1
// ,2,3" is not. On failure, numbers already read stay in the array.
bool scanTriple(const std::string& colourText, std::array<std::uint32_t, 3>& numbers)
{
    std::size_t position = 0;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0) {
            if (position >= colourText.size() || colourText[position] != ',')
                return false;
            ++position;
        }
        if (!scanInteger(colourText, position, numbers[i]))
            return false;
    }
    return true; // text after the third number is ignored
}

} // namespace

bool ColorNames::parseColour(const std::string& colourText, COLORREF& colour)
{
    for (const NamedColour& named : kColourNames) {
        if (colourText == named.name) {
            colour = named.colour;
            return true;
        }
    }
    std::array<std::uint32_t, 3> numbers{};
    if (!scanTriple(colourText, numbers))
        return false;
    // For example "300,-1,0x10" gives 44, 255 and 16.
    colour = RGB(static_cast<int>(numbers[0] & 0xffu), static_cast<int>(numbers[1] & 0xffu),
                 static_cast<int>(numbers[2] & 0xffu));
    return true;
}

QColor ColorNames::toQColor(COLORREF colour)
{
    return QColor(redOf(colour), greenOf(colour), blueOf(colour));
}

COLORREF ColorNames::fromQColor(const QColor& colour)
{
    return RGB(colour.red(), colour.green(), colour.blue());
}
