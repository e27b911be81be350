/*
 * Orders and compares keys by name and then by number, so that they can serve in sorted
 * containers.
 */
#include "gui/ItemKey.h"

#include <algorithm>
#include <cstring>

namespace {

// Byte-wise comparison of unsigned characters; a proper prefix orders first.
int compareBytes(const std::string& left, const std::string& right)
{
    // "ab" and "abc" agree over the 2 common bytes, so length decides and "ab" comes first.
    const std::size_t common = std::min(left.size(), right.size());
    if (const int result = std::memcmp(left.data(), right.data(), common); result != 0)
        return result;
    if (left.size() == right.size())
        return 0;
    return left.size() < right.size() ? -1 : 1;
}

} // namespace

bool ItemKey::operator<(const ItemKey& other) const
{
    const int byName = compareBytes(name, other.name);
    if (byName != 0)
        return byName < 0;
    // Numeric order: for equal names, 2 precedes 10.
    return number < other.number;
}

bool ItemKey::operator==(const ItemKey& other) const
{
    return number == other.number && name == other.name;
}
