#pragma once

#include "watch/CellWatchRule.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

// The keys and records of the cell watch's tables. Parts are the delivered texts, so two
// sightings are the same when their texts are.

namespace cellwatch {

inline std::size_t combinedHash(std::initializer_list<const std::string*> parts)
{
    std::size_t hash = 0;
    for (const std::string* part : parts)
        hash = hash * 1000003u ^ std::hash<std::string>{}(*part);
    return hash;
}

} // namespace cellwatch

// A cell: (RAT, MCC, MNC, LAC or TAC, cell id) of the serving cell.
struct CellKey {
    std::string rat, mcc, mnc, areaCode, cellId;
    bool operator==(const CellKey&) const = default;
};
struct CellKeyHash {
    std::size_t operator()(const CellKey& key) const
    {
        return cellwatch::combinedHash({&key.rat, &key.mcc, &key.mnc, &key.areaCode, &key.cellId});
    }
};

// A cell id without its area code: (RAT, MCC, MNC, cell id).
struct CellIdKey {
    std::string rat, mcc, mnc, cellId;
    bool operator==(const CellIdKey&) const = default;
};
struct CellIdKeyHash {
    std::size_t operator()(const CellIdKey& key) const
    {
        return cellwatch::combinedHash({&key.rat, &key.mcc, &key.mnc, &key.cellId});
    }
};

// A signature: (RAT, channel, BSIC or PCI); UMTS has an empty code.
struct SignatureKey {
    std::string rat, channel, code;
    bool operator==(const SignatureKey&) const = default;
};
struct SignatureKeyHash {
    std::size_t operator()(const SignatureKey& key) const
    {
        return cellwatch::combinedHash({&key.rat, &key.channel, &key.code});
    }
};

struct CellRecord {
    std::string lastChannel; // empty until the cell is seen with a channel
    int mostNeighbours = 0;  // the most neighbours of one cycle with this cell serving
    std::array<std::optional<std::int64_t>, kCellWatchRuleCount> lastFiringUs;
};

struct CellIdRecord {
    std::string lastAreaCode; // empty until the cell id is seen with an area code
};

struct SignatureRecord {
    std::string cellId; // the cell id the signature belongs to
    std::int64_t firstSightingUs = 0;
    std::optional<std::pair<double, double>> firstSightingPosition;
    std::optional<std::int64_t> lastFiringUs;
};
