/*
 * Finds the useful line in the answer to an identity command and derives the command dialect from
 * the maker's name. identityText tries the lines from last to first and takes the first one
 * answerText accepts, which filters out echoes and unsolicited codes and strips the prefix and
 * quotes.
 */
#include "modem/IdentityAnswer.h"

#include "modem/AnswerFields.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<std::string_view, 2> bareUnsolicitedCodes = {"RING", "RDY"};

bool sameIgnoringCase(char a, char b)
{
    const auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
    return upper(a) == upper(b);
}

bool containsIgnoringCase(std::string_view text, std::string_view part)
{
    return std::search(text.begin(), text.end(), part.begin(), part.end(), sameIgnoringCase) != text.end();
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameIgnoringCase);
}

std::string_view withoutQuotes(std::string_view text)
{
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return trimBlanks(text.substr(1, text.size() - 2));
    return text;
}

// The answer text of one line; nothing for a line that is not part of the answer.
std::optional<std::string_view> answerText(std::string_view line, std::string_view prefix)
{
    line = trimBlanks(line);
    // For the prefix "+CGMI" the echo to skip is "AT+CGMI", in either case.
    const std::string command = "AT" + std::string(prefix);
    if (line.empty() || equalsIgnoringCase(line, command))
        return std::nullopt;
    for (std::string_view code : bareUnsolicitedCodes) {
        // Only the whole line counts as a code, so a name that merely begins with "RING" is kept.
        if (line == code)
            return std::nullopt;
    }
    // Many modules answer with the bare text, without a prefix.
    if (line.front() != '+')
        return withoutQuotes(line);
    const std::string ownPrefix = std::string(prefix) + ":";
    const std::optional<std::string_view> body = answerBody(line, ownPrefix);
    // With the prefix "+CGMI", the line "+CREG: 1" ends here as an unsolicited code, while "+CGMI:
    // X" gives "X".
    if (!body)
        return std::nullopt;
    return withoutQuotes(*body);
}

} // namespace

std::string identityText(const std::vector<std::string>& lines, std::string_view prefix)
{
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        // The result is copied because the view points into the caller's lines.
        if (const std::optional<std::string_view> text = answerText(*line, prefix))
            return std::string(*text);
    }
    return {};
}

ModemDialect dialectFromMaker(std::string_view maker)
{
    // A match anywhere is enough, so the maker's name may stand among other words or lines.
    if (containsIgnoringCase(maker, "QUECTEL"))
        return ModemDialect::Quectel;
    if (containsIgnoringCase(maker, "SIMCOM"))
        return ModemDialect::Simcom;
    return ModemDialect::Generic;
}

std::string_view dialectText(ModemDialect dialect)
{
    switch (dialect) {
    case ModemDialect::Quectel: return "QUECTEL";
    case ModemDialect::Simcom: return "SIMCOM";
    case ModemDialect::Generic: break;
    }
    return "GENERIC";
}
