#pragma once

#include <string>

// One value for the channel: item id, vector index (kScalarIndex: every gps item is a scalar,
// addressed as the pages address an item that is no vector) and its text; the empty text
// blanks the item.
struct PositionItem {
    static constexpr int kScalarIndex = -1;

    std::string id;
    int index = kScalarIndex;
    std::string value;

    bool operator==(const PositionItem&) const = default;
};
