/*
 * Writes a number from its decimal digits: the magnitude is split into 17 digits and an exponent,
 * rounded to the wanted count, and laid out in fixed or exponent form. The choice between the two
 * forms uses the exponent before rounding, while the layout uses the one after it.
 */
#include "engines/GcvtFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kConversionDigits = 17;

struct DecimalDigits {
    char digits[kConversionDigits + 1] = {}; // the significant digits, most significant first
    int exponent = 0;                        // power of ten of the first digit
};

DecimalDigits toDecimalDigits(double magnitude)
{
    char scientific[40] = {};
    std::snprintf(scientific, sizeof scientific, "%.*e", kConversionDigits - 1, magnitude);
    DecimalDigits decimal;
    decimal.digits[0] = scientific[0];
    // The text has the form d.ddde+dd with 16 digits after the point: the point at position 1
    // shifts the later digits by one, and the exponent's sign stands at position 19, behind the e.
    for (int index = 1; index < kConversionDigits; ++index)
        decimal.digits[index] = scientific[index + 1];
    decimal.exponent = std::atoi(scientific + kConversionDigits + 2);
    return decimal;
}

// Rounds half-up to `count` digits; a carry out of the first digit raises the exponent.
DecimalDigits roundTo(DecimalDigits decimal, int count)
{
    // The first dropped digit alone decides, so count must be below 17 for it to exist.
    const bool roundUp = decimal.digits[count] >= '5';
    std::fill(decimal.digits + count, decimal.digits + kConversionDigits, '0');
    if (!roundUp)
        return decimal;
    for (int index = count - 1; index >= 0; --index) {
        if (decimal.digits[index] != '9') {
            ++decimal.digits[index];
            return decimal;
        }
        decimal.digits[index] = '0';
    }
    // All kept digits were 9: 9.996 to three digits becomes 100 with exponent 1, that is 10.0.
    decimal.digits[0] = '1';
    ++decimal.exponent;
    return decimal;
}

char digitAtPower(const DecimalDigits& decimal, int count, int power)
{
    const int index = decimal.exponent - power;
    return index >= 0 && index < count ? decimal.digits[index] : '0';
}

void dropTrailingZeros(char* text, int& length)
{
    while (length > 0 && text[length - 1] == '0')
        --length;
}

void appendFixed(const DecimalDigits& decimal, int count, int decimals, EmText& text)
{
    char out[64];
    int length = 0;
    for (int power = std::max(decimal.exponent, 0); power >= 0; --power)
        out[length++] = digitAtPower(decimal, count, power);
    out[length++] = '.';
    for (int power = -1; power >= -decimals; --power)
        out[length++] = digitAtPower(decimal, count, power);
    dropTrailingZeros(out, length);
    text.append(std::string_view(out, static_cast<std::size_t>(length)));
}

void appendExponent(const DecimalDigits& decimal, int count, EmText& text)
{
    char out[64];
    int length = 0;
    out[length++] = decimal.digits[0];
    out[length++] = '.';
    for (int index = 1; index < count; ++index)
        out[length++] = decimal.digits[index];
    // Zeros go before the exponent is added, as its own digits may end in 0.
    dropTrailingZeros(out, length);
    length += std::snprintf(out + length, sizeof out - static_cast<std::size_t>(length), "e%c%03d",
                            decimal.exponent < 0 ? '-' : '+', std::abs(decimal.exponent));
    text.append(std::string_view(out, static_cast<std::size_t>(length)));
}

} // namespace

void appendGcvt(double value, int significantDigits, EmText& text)
{
    const int count = std::clamp(significantDigits, 1, kConversionDigits - 1);
    if (std::signbit(value))
        text.append('-');
    const DecimalDigits exact = toDecimalDigits(std::fabs(value));
    // The notation follows the exponent before rounding, as the run-time does.
    const int magnitude = exact.digits[0] == '0' ? 0 : exact.exponent;
    const DecimalDigits rounded = roundTo(exact, count);
    // 999.6 to three digits has exponent 2 before rounding, so it stays fixed and gives "1000.";
    // 0.05 has exponent -2 and gives "5.e-002".
    if (magnitude < -1 || magnitude > count - 1)
        appendExponent(rounded, count, text);
    else
        appendFixed(rounded, count, count - 1 - magnitude, text);
}
