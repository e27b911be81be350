#pragma once

#include <string>

// One value for the channel: item id, vector index (kScalarIndex for an item that is no
// vector, as the pages address such items) and its text; the empty text blanks the item.
struct ModemItem {
    static constexpr int kScalarIndex = -1;

    std::string id;
    int index = kScalarIndex;
    std::string value;

    bool operator==(const ModemItem&) const = default;
};
