/*
 * Splits a comma list of MCCs into trimmed entries, in list order, without checking that they are
 * valid MCCs.
 */
#include "watch/CellWatchSettings.h"

namespace {

std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace

std::vector<std::string> CellWatchSettings::parseHomeMccs(std::string_view list)
{
    std::vector<std::string> mccs;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view entry = trimmed(list.substr(0, comma));
        if (!entry.empty())
            mccs.emplace_back(entry);
        // Without a comma the rest was taken as the last entry, so the empty view ends the loop;
        // "262," ends the same way after its one entry.
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return mccs;
}
