/*
 * Turns the text of one answer into numbers, digit strings and lines by moving a single cursor
 * forward. The number and digit reads first look for the next token and then step past it, so each
 * read resumes where the last one stopped, and the calls must follow the order of the fields. A
 * failed token search has already moved the cursor, so it cannot be retried from the same place.
 */
#include "engines/EmNumberReader.h"

#include <cstdint>
#include <limits>

namespace {

bool isDigit(char character)
{
    return character >= '0' && character <= '9';
}

bool startsToken(char character)
{
    return isDigit(character) || character == '+' || character == '-' || character == 'O' || character == 'o';
}

bool isSeparator(char character)
{
    return character == ' ' || character == ',' || character == '\r' || character == '\n';
}

int decimalDigitCount(std::int64_t number)
{
    // Negating in unsigned arithmetic also works for the smallest 64-bit number, whose magnitude
    // has no signed form.
    std::uint64_t magnitude =
        number < 0 ? 0 - static_cast<std::uint64_t>(number) : static_cast<std::uint64_t>(number);
    int count = 1;
    while (magnitude >= 10) {
        magnitude /= 10;
        ++count;
    }
    return count;
}

} // namespace

bool EmNumberReader::skipToToken()
{
    while (cursor_ < answer_.size() && !startsToken(answer_[cursor_]))
        ++cursor_;
    if (cursor_ >= answer_.size())
        return false;
    const char first = answer_[cursor_];
    const char second = at(cursor_ + 1);
    if ((first == 'O' || first == 'o') && (second == 'K' || second == 'k')) {
        // The cursor passes the OK, so a later read would look at the text behind it.
        cursor_ += 2;
        return false;
    }
    return true;
}

// atoi: an optional sign, then digits; clamped to the int range as the Windows run-time does.
std::int64_t EmNumberReader::parseNumberHere() const
{
    std::size_t position = cursor_;
    bool negative = false;
    if (at(position) == '+' || at(position) == '-')
        negative = answer_[position++] == '-';
    constexpr std::int64_t largest = std::numeric_limits<int>::max();
    constexpr std::int64_t smallest = std::numeric_limits<int>::min();
    std::int64_t number = 0;
    while (isDigit(at(position))) {
        number = number * 10 + (answer_[position++] - '0');
        // Holding the number at one above the int maximum keeps the next multiplication within 64
        // bits, yet still lets -2147483648 come out exactly.
        if (number > largest + 1)
            number = largest + 1;
    }
    number = negative ? -number : number;
    return number > largest ? largest : (number < smallest ? smallest : number);
}

void EmNumberReader::moveBeyondSeparator()
{
    // Characters glued to the number go with it: after the 12 of "12ab,7" the next read starts at
    // the 7.
    while (cursor_ < answer_.size() && !isSeparator(answer_[cursor_]))
        ++cursor_;
    if (cursor_ < answer_.size())
        ++cursor_;
}

bool EmNumberReader::readNumber(std::int64_t& number)
{
    if (!skipToToken())
        return false;
    number = parseNumberHere();
    moveBeyondSeparator();
    return true;
}

std::int64_t EmNumberReader::appendDigits(std::int64_t value, std::int64_t number)
{
    std::uint64_t scale = 1;
    for (int digit = decimalDigitCount(number); digit > 0; --digit)
        scale *= 10;
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(value) * scale +
                                     static_cast<std::uint64_t>(number));
}

bool EmNumberReader::readValue(std::uint32_t tokens, std::int64_t& value)
{
    value = 0;
    for (std::uint32_t token = 0; token < tokens; ++token) {
        std::int64_t number = 0;
        if (!readNumber(number))
            return false;
        // Only the numeric value counts, so the tokens 1 and 05 join to 15, not 105.
        value = appendDigits(value, number);
    }
    return true;
}

bool EmNumberReader::readDigits(std::uint32_t tokens, EmText& digits)
{
    digits.clear();
    for (std::uint32_t token = 0; token < tokens; ++token) {
        if (!skipToToken())
            return false;
        while (isDigit(at(cursor_)))
            digits.append(answer_[cursor_++]);
        // Just one character is passed here, not the rest up to a separator as in readNumber.
        if (cursor_ < answer_.size())
            ++cursor_;
    }
    return true;
}

bool EmNumberReader::readLine(EmText& line)
{
    const std::size_t start = cursor_ < answer_.size() ? cursor_ + 1 : answer_.size();
    const std::size_t end = answer_.find('\r', start);
    if (end == std::string_view::npos)
        return false;
    line.clear();
    line.append(answer_.substr(start, end - start));
    // The cursor stops on the carriage return of the next CR LF pair, which may lie behind a lone
    // carriage return that ended the line.
    const std::size_t lineBreak = answer_.find("\r\n", start);
    cursor_ = lineBreak != std::string_view::npos ? lineBreak : end;
    return true;
}
