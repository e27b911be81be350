/*
 * Builds a fixed list of cells, the GSM rows first and the LTE rows after them, and changes it
 * once when the steady poll cycles are over. The constructor picks the serving cell from fault and
 * dialect, advance counts cycles and calls stageFault at the right one, and the neighbour lists
 * are worked out afresh at each call. The serving cell is an index into the list and is told from
 * its neighbours by address, and callers get pointers into the list, so it must not grow after
 * construction.
 */
#include "sim/CellFaultStage.h"

namespace {

// The parked cells. GSM: one location area, the serving cell first.
constexpr int kLac = 0x1A2B;
constexpr int kTac = 0x4F1E;

struct GsmRow {
    int arfcn;
    int bsic;
    int cellId;
    int levelDbm;
};

constexpr GsmRow kGsmCells[] = {
    {62, 45, 0x3C4D, -67}, {66, 12, 0x3C4E, -74}, {70, 23, 0x3C4F, -79},
    {75, 34, 0x3C50, -84}, {78, 51, 0x3C51, -90},
};
// Serves as an index into cells_ as well, which holds only because the constructor adds the GSM
// rows first.
constexpr int kGsmServing = 0;

struct LteRow {
    int earfcn;
    int band;
    int bandwidthCode;
    int resourceBlocks;
    int pci;
    int cellId;
    int rsrpDbm;
    int rsrqDb;
    int rssiDbm; // RSRQ = 10 log10(resource blocks) + RSRP - RSSI
    int sinrDb;
};

// The figures of a row must fit together: for the first, 10 log10(100) = 20 and 20 - 85 + 55 =
// -10, its RSRQ. The first three rows share a channel and the last has another, which gives
// neighbours of both kinds.
constexpr LteRow kLteCells[] = {
    {1300, 3, 5, 100, 123, 0x2A1B301, -85, -10, -55, 14},
    {1300, 3, 5, 100, 124, 0x2A1B302, -93, -13, -60, 5},
    {1300, 3, 5, 100, 210, 0x2A4C101, -99, -15, -64, 1},
    {6300, 20, 3, 50, 301, 0x2A1B30B, -96, -12, -67, 6},
};

// What the faults change to.
constexpr int kOtherArfcn = 81;
constexpr int kOtherEarfcn = 1444; // band 3 still
constexpr int kOtherGsmCellId = 0x9D2E;
constexpr int kOtherLteCellId = 0x5C3D401;
constexpr int kOtherAreaCode = 0x5E6F;
constexpr int kNeighbourLac = 0x1A2C;
constexpr const char* kInvalidMcc = "001"; // the test network's, outside 200..799

RadioCell gsmCell(const GsmRow& row)
{
    RadioCell cell;
    cell.arfcn = row.arfcn;
    cell.bsic = row.bsic;
    cell.cellId = row.cellId;
    cell.areaCode = kLac;
    cell.levelDbm = row.levelDbm;
    cell.rxLevAccessMin = 6;
    cell.reselectOffset = 2;
    return cell;
}

RadioCell lteCell(const LteRow& row)
{
    RadioCell cell;
    cell.rat = RadioCell::Rat::Lte;
    cell.earfcn = row.earfcn;
    cell.band = row.band;
    cell.bandwidthCode = row.bandwidthCode;
    cell.resourceBlocks = row.resourceBlocks;
    cell.pci = row.pci;
    cell.cellId = row.cellId;
    cell.areaCode = kTac;
    cell.levelDbm = row.rsrpDbm;
    cell.rsrqDb = row.rsrqDb;
    cell.rssiDbm = row.rssiDbm;
    cell.sinrDb = row.sinrDb;
    // The tenths repeat the whole values, -85 becoming -850, so both forms must be set from the
    // same row.
    cell.rsrpTenths = row.rsrpDbm * 10;
    cell.rsrqTenths = row.rsrqDb * 10;
    cell.rssiTenths = row.rssiDbm * 10;
    return cell;
}

// Identity and area code stay as they are. Once the LTE serving cell is on 1444, no other row
// shares its channel, so the two remaining cells on 1300 count as inter-frequency neighbours.
void moveToOtherChannel(RadioCell& cell)
{
    if (cell.isLte()) {
        cell.earfcn = kOtherEarfcn;
    } else {
        cell.arfcn = kOtherArfcn;
    }
}

bool parksOnLte(CellFault fault, ModemDialect dialect)
{
    // This test comes first because the constructor adds no LTE rows for this dialect, and an LTE
    // index would point past the end of the list.
    if (dialect == ModemDialect::SimcomCeng) {
        return false; // a GSM-only module
    }
    return fault == CellFault::NewChannel || fault == CellFault::ChannelNewCell ||
           fault == CellFault::ForeignMcc || fault == CellFault::LteToGsm;
}

} // namespace

CellFaultStage::CellFaultStage(CellFault fault, ModemDialect dialect, int steadyCycles)
    : fault_(fault), steadyCycles_(steadyCycles)
{
    for (const GsmRow& row : kGsmCells) {
        cells_.push_back(gsmCell(row));
    }
    // Taken before the LTE rows are added, the size is the index of the first of them: 5 with the
    // present GSM table.
    const int firstLte = static_cast<int>(cells_.size());
    if (dialect != ModemDialect::SimcomCeng) {
        for (const LteRow& row : kLteCells) {
            cells_.push_back(lteCell(row));
        }
    }
    serving_ = parksOnLte(fault, dialect) ? firstLte : kGsmServing;
}

void CellFaultStage::advance()
{
    // The cycle that begins after the steady ones shows the fault.
    if (cycles_++ == steadyCycles_) {
        stageFault();
    }
}

void CellFaultStage::stageFault()
{
    RadioCell& cell = cells_[serving_];
    switch (fault_) {
    case CellFault::NewChannel: moveToOtherChannel(cell); break;
    // Channel and BSIC or PCI are left alone; the new id under the old pair is the whole fault.
    case CellFault::ChannelNewCell: cell.cellId = cell.isLte() ? kOtherLteCellId : kOtherGsmCellId; break;
    // The neighbours move along, so that the serving area code stays like theirs.
    case CellFault::NewAreaCode: setAreaCodeOf(cell.rat, kOtherAreaCode, true); break;
    // The serving cell is left out and keeps kLac, so it alone differs from the GSM cells around
    // it.
    case CellFault::LacUnlikeNeighbours: setAreaCodeOf(RadioCell::Rat::Gsm, kNeighbourLac, false); break;
    case CellFault::NeighboursVanish: neighboursHeard_ = false; break;
    case CellFault::ForeignMcc: cell.mcc = kInvalidMcc; break;
    case CellFault::LteToGsm: serving_ = kGsmServing; break;
    case CellFault::None: break;
    }
}

void CellFaultStage::setAreaCodeOf(RadioCell::Rat rat, int areaCode, bool servingToo)
{
    for (RadioCell& cell : cells_) {
        // Addresses are compared rather than ids, because a fault may rewrite a cell's id.
        if (cell.rat == rat && (servingToo || &cell != &serving())) {
            cell.areaCode = areaCode;
        }
    }
}

// With an LTE serving cell all the GSM rows are neighbours; with a GSM one, the other four.
std::vector<const RadioCell*> CellFaultStage::gsmNeighbours() const
{
    std::vector<const RadioCell*> found;
    for (const RadioCell& cell : cells_) {
        if (neighboursHeard_ && &cell != &serving() && !cell.isLte()) {
            found.push_back(&cell);
        }
    }
    return found; // the rows are kept strongest first
}

std::vector<const RadioCell*> CellFaultStage::lteNeighbours(bool intraFrequency) const
{
    std::vector<const RadioCell*> found;
    if (!serving().isLte()) {
        return found;
    }
    for (const RadioCell& cell : cells_) {
        // The last comparison selects equal channels for true and differing ones for false: parked
        // on PCI 123, true gives 124 and 210, false gives 301.
        if (neighboursHeard_ && &cell != &serving() && cell.isLte() &&
            (cell.earfcn == serving().earfcn) == intraFrequency) {
            found.push_back(&cell);
        }
    }
    return found;
}
