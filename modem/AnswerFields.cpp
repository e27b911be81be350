/*
 * Turns the text of an AT answer line into fields and numbers. A parser takes the part after the
 * prefix with answerBody, cuts it with splitFields, picks fields with fieldAt and passes them to
 * the value readers, which return nothing when a field does not fit. The views returned point into
 * the caller's text, so that text must outlive them.
 */
#include "modem/AnswerFields.h"

#include <charconv>
#include <limits>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string_view unquoted(std::string_view field)
{
    field = trimBlanks(field);
    if (field.empty() || field.front() != '"')
        return field;
    field.remove_prefix(1);
    // The closing quote is optional: an unterminated field loses only its opening quote, and a
    // lone quote becomes the empty field.
    if (!field.empty() && field.back() == '"')
        field.remove_suffix(1);
    return trimBlanks(field);
}

std::string_view withoutHexMark(std::string_view field)
{
    if (field.size() >= 2 && field[0] == '0' && (field[1] == 'x' || field[1] == 'X'))
        field.remove_prefix(2);
    return field;
}

std::optional<std::int64_t> wholeNumber(std::string_view text, int base)
{
    if (text.empty())
        return std::nullopt;
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    // from_chars stops at the first character it cannot use, so "12a" is refused by the check that
    // it reached the end. It takes a leading "-" but neither "+" nor "0x", which is why the
    // callers remove those first.
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

} // namespace

std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<std::string_view> answerBody(std::string_view line, std::string_view prefix)
{
    line = trimBlanks(line);
    if (!startsWithIgnoringCase(line, prefix))
        return std::nullopt;
    return trimBlanks(line.substr(prefix.size()));
}

std::vector<std::string_view> splitFields(std::string_view body)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    bool inQuotes = false;
    for (std::size_t i = 0; i < body.size(); ++i) {
        // Each quote switches the state, so 1,"a,b",3 gives the three fields 1 and a,b and 3.
        if (body[i] == '"')
            inQuotes = !inQuotes;
        else if (body[i] == ',' && !inQuotes) {
            fields.push_back(unquoted(body.substr(start, i - start)));
            start = i + 1;
        }
    }
    // No comma follows the last field, so it is added here; an empty body therefore gives one
    // empty field, not none.
    fields.push_back(unquoted(body.substr(start)));
    return fields;
}

std::string_view fieldAt(const std::vector<std::string_view>& fields, std::size_t index)
{
    return index < fields.size() ? fields[index] : std::string_view();
}

std::string_view textValue(std::string_view field)
{
    field = trimBlanks(field);
    return field == "-" ? std::string_view() : field;
}

std::optional<std::int64_t> decimalValue(std::string_view field)
{
    field = trimBlanks(field);
    // "0x1F" is read as 31. A bare "0x" is too short for this branch and fails as a decimal number
    // at the "x".
    if (field.size() > 2 && field[0] == '0' && (field[1] == 'x' || field[1] == 'X'))
        return hexValue(field);
    if (!field.empty() && field.front() == '+')
        field.remove_prefix(1);
    return wholeNumber(field, 10);
}

std::optional<int> codeValue(std::string_view field)
{
    const std::optional<std::int64_t> value = decimalValue(field);
    // The range is checked in 64 bits, before the cast could change the value.
    if (!value || *value < 0 || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*value);
}

std::optional<std::int64_t> hexValue(std::string_view field)
{
    field = withoutHexMark(trimBlanks(field));
    // wholeNumber would accept a minus, so signs are refused here, also after the mark as in
    // "0x-5".
    if (!field.empty() && (field.front() == '-' || field.front() == '+'))
        return std::nullopt;
    return wholeNumber(field, 16);
}

std::pair<std::string_view, std::string_view> splitAtDash(std::string_view field)
{
    field = trimBlanks(field);
    // The search starts at the second character: "-5-7" gives "-5" and "7", and "262-01" gives
    // "262" and "01".
    const std::size_t dash = field.find('-', 1);
    if (dash == std::string_view::npos)
        return {field, std::string_view()};
    return {trimBlanks(field.substr(0, dash)), trimBlanks(field.substr(dash + 1))};
}

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && startsWithIgnoringCase(a, b);
}

bool startsWithIgnoringCase(std::string_view text, std::string_view start)
{
    if (text.size() < start.size())
        return false;
    for (std::size_t i = 0; i < start.size(); ++i) {
        if (upper(text[i]) != upper(start[i]))
            return false;
    }
    return true;
}
