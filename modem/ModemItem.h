#pragma once

#include <string>

// One value for the channel: item id, vector index (0 for a scalar) and its text; the empty
// text blanks the item.
struct ModemItem {
    std::string id;
    int index = 0;
    std::string value;

    bool operator==(const ModemItem&) const = default;
};
