#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

// Field reading shared by every answer parser. An AT answer line is "<prefix>: <fields>" with
// the fields separated by commas; a field may be quoted (a comma inside quotes does not split),
// blanks around fields are common, and "-" or an empty field means "not available". Everything
// here is a pure function of its text and may be called from any thread.

// The text after `prefix` (for example "+CREG:"), without leading blanks; nothing when the line
// (after leading blanks) does not start with `prefix`. The prefix is matched ignoring case.
std::optional<std::string_view> answerBody(std::string_view line, std::string_view prefix);

// Splits `body` at the commas outside quotes. Each field is trimmed of blanks and loses its
// enclosing quotes (an unterminated quote runs to the end of the text).
std::vector<std::string_view> splitFields(std::string_view body);

// The field at `index`, or the empty field past the end, so that short lines read as blanks.
std::string_view fieldAt(const std::vector<std::string_view>& fields, std::size_t index);

// The field's text; the empty text where it is "-".
std::string_view textValue(std::string_view field);

// A decimal number with an optional sign ("0x" marks a hex number instead); nothing for "-", an
// empty field, any other character or a value beyond 64 bits.
std::optional<std::int64_t> decimalValue(std::string_view field);

// A decimal number from 0 to INT_MAX (codes, modes, AcT, stat); nothing otherwise.
std::optional<int> codeValue(std::string_view field);

// A hex number, with or without "0x"; nothing for "-", an empty field, any other character or
// a value beyond 63 bits.
std::optional<std::int64_t> hexValue(std::string_view field);

// Splits "<a>-<b>" (MCC-MNC, C1-C2) at the first "-" that is not a leading sign of <a>.
std::pair<std::string_view, std::string_view> splitAtDash(std::string_view field);

// Removes blanks, tabs and carriage returns at both ends.
std::string_view trimBlanks(std::string_view text);
// Comparisons of ASCII letters in either case (the command and answer names).
bool equalIgnoringCase(std::string_view a, std::string_view b);
bool startsWithIgnoringCase(std::string_view text, std::string_view start);
