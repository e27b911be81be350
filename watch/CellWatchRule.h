#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// The rules of the cell watch, in the order their firings of one cycle are reported.
enum class CellWatchRule : std::size_t {
    CellOnNewChannel,
    ChannelWithNewCell,
    SameCellNewAreaCode,
    AreaCodeUnlikeNeighbours,
    NeighbourListVanished,
    ForeignOrInvalidNetwork,
    FellBackToGsm,
};

inline constexpr std::size_t kCellWatchRuleCount = 7;

// The rule names as the alerts write them, indexed by CellWatchRule.
inline constexpr std::array<std::string_view, kCellWatchRuleCount> kCellWatchRuleNames{
    "Cell on a new channel",    "Channel with a new cell",
    "Same cell, new area code", "Area code unlike all neighbours",
    "Neighbour list vanished",  "Foreign or invalid network",
    "Fell back to GSM",
};

constexpr std::string_view cellWatchRuleName(CellWatchRule rule)
{
    return kCellWatchRuleNames[static_cast<std::size_t>(rule)];
}
