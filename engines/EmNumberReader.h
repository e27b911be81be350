#pragma once

#include "engines/EmText.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Walks once through the text of an engineering-mode answer. Every read either gives its
// numbers or fails; a read fails at the end of the text and at "OK" (any case), which ends
// the answer. Text that is no number is skipped; a lone "O" counts as the number 0.
class EmNumberReader {
  public:
    explicit EmNumberReader(std::string_view answer) : answer_(answer) {}

    // One number, as atoi reads it from the next sign, digit or "O".
    bool readNumber(std::int64_t& number);
    // `tokens` numbers joined by appending their decimal digits: 0, 1, 15 give 115.
    bool readValue(std::uint32_t tokens, std::int64_t& value);
    // The digit characters of `tokens` tokens, kept as text so that leading zeros stay.
    bool readDigits(std::uint32_t tokens, EmText& digits);
    // The rest of the line after the character under the cursor. Without a further carriage
    // return nothing is read and the cursor stays; the result says whether a line was read.
    bool readLine(EmText& line);

    // Appends `number` to `value` as readValue does (wrapping like the 64-bit arithmetic of
    // the handset tools instead of overflowing).
    static std::int64_t appendDigits(std::int64_t value, std::int64_t number);

  private:
    // Moves to the next sign, digit or "O"; false at the end of the text or after an "OK".
    bool skipToToken();
    std::int64_t parseNumberHere() const;
    void moveBeyondSeparator();
    char at(std::size_t position) const { return position < answer_.size() ? answer_[position] : '\0'; }

    std::string_view answer_;
    std::size_t cursor_ = 0;
};
