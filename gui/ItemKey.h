#pragma once

#include <string>

// The address of an item in the item index (identifier, vector index), and of a font in the
// font cache (face name, point size). Names order byte by byte as unsigned characters, the
// way the C library's byte-wise string comparison orders them; equal names order by number.
class ItemKey {
  public:
    ItemKey() = default;
    ItemKey(std::string name, int number) : name(std::move(name)), number(number) {}
    ItemKey(const ItemKey&) = default;
    ItemKey& operator=(const ItemKey&) = default;
    virtual ~ItemKey() = default;

    bool operator<(const ItemKey& other) const;
    bool operator==(const ItemKey& other) const;

    std::string name;
    int number = 0;
};
