/*
 * Converts hexadecimal text digit by digit, each one shifting the value by four bits: "1F" gives 1
 * * 16 + 15 = 31.
 */
#include "maker/hexlin/hexlin.h"

namespace {

// Eight digits fill 32 bits, so the value cannot overflow.
constexpr int kMaxDigits = 8;

int digitValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

extern "C" unsigned int ASCIIToHex(const char* text, int digits)
{
    unsigned int value = 0;
    if (text == nullptr) {
        return 0;
    }
    for (int i = 0; i < digits && i < kMaxDigits; ++i) {
        // A closing NUL yields -1 and ends the loop.
        const int digit = digitValue(text[i]);
        if (digit < 0) {
            break;
        }
        value = value * 16 + static_cast<unsigned int>(digit);
    }
    return value;
}
