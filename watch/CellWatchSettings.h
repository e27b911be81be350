#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// What the cell watch is told: the home MCCs (empty: no home list) and how many cells,
// cell ids and signatures it keeps before it forgets the least recently seen.
struct CellWatchSettings {
    static constexpr std::size_t kDefaultCapacity = 100000;

    std::vector<std::string> homeMccs;
    std::size_t capacity = kDefaultCapacity;

    // A comma list with blanks around and between its entries ignored:
    // "262, 263 ,,264" gives {"262", "263", "264"}; the empty text gives none.
    static std::vector<std::string> parseHomeMccs(std::string_view list);
};
