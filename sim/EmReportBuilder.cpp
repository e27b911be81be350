/*
 * Writes the current state of the drive as the text of one class at a time. body picks the method
 * for the class, and that method reads the drive and the identities through references, so both
 * must outlive the builder and an answer shows the latest step. Numbers carry no labels: a reader
 * knows them by position alone, so their order and count must not change.
 */
#include "sim/EmReportBuilder.h"

#include <initializer_list>
#include <vector>

namespace {

// Commas stand only between numbers: 1, 2 and 3 give "1,2,3". The long long elements let int
// fields share the braces with a wider number.
std::string joined(std::initializer_list<long long> numbers)
{
    std::string text;
    for (long long number : numbers) {
        if (!text.empty()) {
            text += ',';
        }
        text += std::to_string(number);
    }
    return text;
}

// Unlike joined, this leaves a comma after the last digit: 2, 6, 2 give "2,6,2,". The caller drops
// it or continues the line from it.
template <typename Digits> std::string joinedDigits(const Digits& digits)
{
    std::string text;
    for (int digit : digits) {
        text += std::to_string(digit);
        text += ',';
    }
    return text;
}

} // namespace

std::string EmReportBuilder::body(int emClass) const
{
    switch (emClass) {
    case 1: return servingCell();
    case 2: return gprs();
    case 3: return neighbourCells();
    case 4: return locationParameters();
    case 5: return plmnParameters();
    case 6: return channelDescription();
    case 7: return classmarks();
    case 8: return identities();
    default: return {};
    }
}

std::string EmReportBuilder::servingCell() const
{
    const CellSite& cell = drive_.serving();
    // With level 30, minimum 4 and offset 6, this is 26 and the next figure in the answer is 32.
    // It goes negative when the level is below the cell's minimum.
    const int c1 = cell.rxLev - cell.rxLevAccessMin;
    return " " + joined({cell.arfcn, c1, c1 + cell.reselectOffset, cell.rxLev, cell.bsic,
                         drive_.downlinkSignallingCounter(), drive_.txLev(), cell.timeSlot,
                         drive_.rxLevFull(), drive_.rxLevSub(), drive_.radioLinkCounter(),
                         drive_.timingAdvance(), drive_.rxQualFull(), drive_.rxQualSub(), cell.lac, 0, 0});
}

std::string EmReportBuilder::gprs() const
{
    const CellSite& cell = drive_.serving();
    // Worked out from the same fields as in servingCell, so classes 1 and 2 agree when asked
    // within one step.
    const int c31 = cell.rxLev - cell.rxLevAccessMin;
    return " " + joined({drive_.gprsTimeslots(), 1, 1, 1, 0, cell.rac, drive_.timingAdvance(),
                         drive_.downlinkSignallingCounter(), c31, c31 + cell.reselectOffset});
}

std::string EmReportBuilder::neighbourCells() const
{
    const auto cells = drive_.neighbours();
    // One line per field, one number per cell; cells beyond the count are reported as 0.
    using Field = int (*)(const CellSite&);
    // The order of the entries is the order of the lines. None captures anything, which is what
    // lets them convert to plain function pointers.
    static const Field fields[] = {
        [](const CellSite& c) { return c.arfcn; },
        [](const CellSite& c) { return c.rxLev - c.rxLevAccessMin; },
        [](const CellSite& c) { return c.rxLev - c.rxLevAccessMin + c.reselectOffset; },
        [](const CellSite& c) { return c.rxLev; },
        [](const CellSite& c) { return c.bsic; },
        [](const CellSite& c) { return c.cellId; },
        [](const CellSite& c) { return c.lac; },
        [](const CellSite& c) { return c.frameOffset; },
        [](const CellSite& c) { return c.timeAlignment; },
        [](const CellSite&) { return 0; }, // cell bar access
        [](const CellSite&) { return 0; }, // cell bar qualify
    };
    std::string text = " " + std::to_string(cells.size());
    for (Field field : fields) {
        text += "\r\n";
        // Each line has six numbers whatever the count: with two neighbours, two values and four
        // zeros. The size test below also keeps the index within the list.
        for (size_t cell = 0; cell < DriveModel::kMaxNeighbours; ++cell) {
            if (cell > 0) {
                text += ',';
            }
            text += std::to_string(cell < cells.size() ? field(*cells[cell]) : 0);
        }
    }
    return text;
}

std::string EmReportBuilder::locationParameters() const
{
    const int lac = drive_.serving().lac;
    // Both figures derive from the LAC, so they hold still within an area and can change only at
    // its border. LAC 1001 gives 2 + 2 = 4 and, being odd, 30.
    const int paging = 2 + lac % 3;
    const int updateDeciHours = lac % 2 ? 30 : 60;
    // MCC 262 as three digits, MNC 01 as three digits with the filler 15, then the TMSI.
    return " " +
           joined({paging, updateDeciHours, 2, 6, 2, 0, 1, 15, identity_.tmsi(drive_.locationUpdates())});
}

std::string EmReportBuilder::plmnParameters() const
{
    // Only the minimum access level follows the serving cell; the other numbers are fixed.
    return " " + joined({2, 1, 5, drive_.serving().rxLevAccessMin, 0});
}

std::string EmReportBuilder::channelDescription() const
{
    const CellSite& cell = drive_.serving();
    // The serving channel comes first, then the four hopping channels, each with a comma after it,
    // so this line ends in a comma.
    std::string hopping = std::to_string(cell.arfcn) + ",";
    for (int arfcn : cell.hoppingArfcns) {
        hopping += std::to_string(arfcn) + ",";
    }
    return " 1\r\n" + hopping + "\r\n" + joined({cell.hoppingSequence, 1});
}

std::string EmReportBuilder::classmarks() const
{
    // Capabilities of the handset: they do not change while it drives.
    return " 1,1,0,3,0,1,1,0,0,1,1,0\r\n6,0,0,0,0,1,1,1,4,0,0,0,0,1,0,0,0,0";
}

std::string EmReportBuilder::identities() const
{
    std::string digits = joinedDigits(identity_.imeisv());
    // A line end follows these digits, so the last comma goes. This needs at least one digit, as
    // pop_back on an empty string is undefined.
    digits.pop_back();
    // The comma stays here because 255 follows on the same line.
    std::string imsi = joinedDigits(identity_.imsi());
    return " 3,0,1,16," + digits + "\r\n1,1,1,15," + imsi + "255\r\n" +
           std::to_string(identity_.tmsi(drive_.locationUpdates()));
}
