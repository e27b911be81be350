/*
 * Keeps the latest text of the items the cell watch reads and builds a CellWatchCycle from them on
 * request. take() sorts an item by its prefix into the scalars or the neighbour arrays and drops
 * those it does not know. cycle() reads that state without clearing it, so an item that is not
 * delivered again still counts in later cycles.
 */
#include "watch/CellWatchSnapshot.h"

#include "watch/NumberText.h"

#include <cstddef>

namespace {

// serving(), position() and cycle() read the slots through enumerators, so the order here must
// match theirs; the static_assert in takeScalar() checks only the count.
constexpr std::array<std::string_view, 17> kScalarIds{
    "cell.rat",     "cell.mcc",     "cell.mnc", "cell.lac",      "cell.tac", "cell.id",
    "cell.channel", "cell.bsic",    "cell.pci", "cell.rsrp_dbm", "reg.cs",   "reg.ps",
    "reg.eps",      "sig.rsrp_dbm", "gps.fix",  "gps.lat",       "gps.lon",
};

constexpr std::array<std::string_view, 11> kNeighbourIds{
    "nb.rat",       "nb.channel",  "nb.bsic",    "nb.pci", "nb.lac", "nb.id",
    "nb.rxlev_dbm", "nb.rsrp_dbm", "nb.rsrq_db", "nb.c1",  "nb.c2",
};
// Must stay the position of "nb.lac" in kNeighbourIds, counted from 0.
constexpr std::size_t kNeighbourLac = 4;

template <std::size_t N> int slotOf(const std::array<std::string_view, N>& ids, std::string_view itemId)
{
    for (std::size_t slot = 0; slot < N; ++slot) {
        if (ids[slot] == itemId)
            return static_cast<int>(slot);
    }
    return -1;
}

} // namespace

void CellWatchSnapshot::take(std::string_view itemId, int index, std::string_view value)
{
    // The families by their first letter and the place of their dot: "cell.", "nb.", "reg.",
    // "sig." and "gps."; every name the watch reads is at least five characters long.
    if (itemId.size() < 5)
        return;
    switch (itemId[0]) {
    case 'c':
        if (itemId[4] == '.')
            takeScalar(itemId, index, value);
        return;
    case 'n':
        if (itemId[2] == '.')
            takeNeighbour(itemId, index, value);
        return;
    case 'r':
    case 's':
    case 'g':
        if (itemId[3] == '.')
            takeScalar(itemId, index, value);
        return;
    default: return;
    }
}

void CellWatchSnapshot::takeScalar(std::string_view itemId, int index, std::string_view value)
{
    static_assert(kScalarIds.size() == ScalarCount);
    if (index != -1)
        return;
    const int slot = slotOf(kScalarIds, itemId);
    if (slot >= 0)
        scalars_[static_cast<std::size_t>(slot)].assign(value);
}

void CellWatchSnapshot::takeNeighbour(std::string_view itemId, int index, std::string_view value)
{
    if (index < 0 || index >= kMaxNeighbours)
        return;
    const int slot = slotOf(kNeighbourIds, itemId);
    if (slot < 0)
        return;
    const auto k = static_cast<std::size_t>(index);
    const auto bit = static_cast<NeighbourItems>(1u << slot);
    // One bit per item tells whether it is non-blank, so a neighbour stops counting once its last
    // bit clears. "nb.lac" in slot 4 sets or clears the bit of value 16.
    neighbourItems_[k] = value.empty() ? neighbourItems_[k] & ~bit : neighbourItems_[k] | bit;
    if (static_cast<std::size_t>(slot) == kNeighbourLac)
        neighbourLacs_[k].assign(value);
}

CellWatchServing CellWatchSnapshot::serving() const
{
    CellWatchServing cell;
    cell.rat = scalars_[CellRat];
    cell.mcc = scalars_[CellMcc];
    cell.mnc = scalars_[CellMnc];
    // rat has to be set before this, because isGsmOrUmts() and hasCode() read it. Only the area
    // code of the current RAT is used, so a TAC left over from LTE does not end up in a GSM cell.
    cell.areaCode = cell.isGsmOrUmts() ? scalars_[CellLac] : scalars_[CellTac];
    cell.cellId = scalars_[CellId];
    cell.channel = scalars_[CellChannel];
    if (cell.rat == "GSM")
        cell.code = scalars_[CellBsic];
    else if (cell.hasCode())
        cell.code = scalars_[CellPci];
    return cell;
}

std::optional<std::pair<double, double>> CellWatchSnapshot::position() const
{
    const std::string& fix = scalars_[GpsFix];
    if (fix != "2D" && fix != "3D")
        return std::nullopt;
    const std::optional<double> latitude = numberOfText(scalars_[GpsLat]);
    const std::optional<double> longitude = numberOfText(scalars_[GpsLon]);
    // Both must parse, so a half position is not reported; the watch then goes without the
    // distance test.
    if (!latitude || !longitude)
        return std::nullopt;
    return std::make_pair(*latitude, *longitude);
}

CellWatchCycle CellWatchSnapshot::cycle(std::int64_t timeUs) const
{
    CellWatchCycle cycle;
    cycle.timeUs = timeUs;
    cycle.serving = serving();
    for (std::size_t k = 0; k < neighbourItems_.size(); ++k) {
        // An index with no non-blank item is skipped, not taken as the end of the list, so
        // neighbours after a gap still count.
        if (neighbourItems_[k] == 0)
            continue;
        ++cycle.neighbourCount;
        if (!neighbourLacs_[k].empty())
            cycle.neighbourLacs.push_back(neighbourLacs_[k]);
    }
    cycle.registration = {scalars_[RegCs], scalars_[RegPs], scalars_[RegEps]};
    cycle.rsrpDbm = scalars_[CellRsrp].empty() ? scalars_[SigRsrp] : scalars_[CellRsrp];
    cycle.position = position();
    return cycle;
}
