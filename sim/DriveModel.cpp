/*
 * Simulates a drive as a chain of draws from one seeded generator. The constructor lays out the
 * sites, picks a starting point and takes the first measurements. Each advance then moves the
 * handset, measures the cells, decides on a hand-over and derives the link figures, in that order,
 * because each stage reads what the earlier ones left. As the stages share the generator, adding,
 * removing or reordering a draw alters the rest of the drive for a given seed.
 */
#include "sim/DriveModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int kCellCount = 10;
constexpr double kRingRadius = 1600;  // metres
constexpr double kStepsPerSecond = 8; // one poll cycle of the eight classes
constexpr int kNeighbourFloor = 12;   // weaker cells (below -98 dBm) are not reported
constexpr int kHandOverMargin = 5;    // a neighbour must be this much stronger ...
constexpr int kHandOverSteps = 8;     // ... for this many steps in a row
constexpr double kMetresPerTimingStep = 553.8;

int clampLevel(double level)
{
    return std::clamp(static_cast<int>(std::lround(level)), 0, 63);
}

} // namespace

// At 90 km/h the handset covers 25 metres a second, or 3.125 metres a step.
DriveModel::DriveModel(std::uint64_t seed, int speedKmh)
    : random_(seed), metresPerStep_(speedKmh / 3.6 / kStepsPerSecond)
{
    buildNetwork();
    angle_ = random_.unit() * 2 * std::numbers::pi;
    measureCells();
    // The drive starts on the strongest cell, without the hand-over margin and without counting a
    // location update; on a tie the lower index wins.
    for (int i = 0; i < kCellCount; ++i) {
        if (cells_[i].rxLev > cells_[serving_].rxLev) {
            serving_ = i;
        }
    }
    measureServingLink();
}

void DriveModel::buildNetwork()
{
    // The ranges do not overlap, so the two areas differ in both codes and crossing between them
    // always shows as a change of LAC.
    const int lacs[2] = {random_.between(1000, 32000), random_.between(32001, 65000)};
    const int racs[2] = {random_.between(1, 127), random_.between(128, 255)};
    std::vector<int> usedArfcns;
    // Draws again until the channel is unused. The ten cells take five each, 50 out of 124 + 374 =
    // 498, so a free one is always left.
    auto freshArfcn = [&] {
        for (;;) {
            const int arfcn = random_.percent(50) ? random_.between(1, 124) : random_.between(512, 885);
            if (std::find(usedArfcns.begin(), usedArfcns.end(), arfcn) == usedArfcns.end()) {
                usedArfcns.push_back(arfcn);
                return arfcn;
            }
        }
    };
    for (int i = 0; i < kCellCount; ++i) {
        CellSite cell;
        const double bearing = 2 * std::numbers::pi * i / kCellCount + (random_.unit() - 0.5) * 0.2;
        // Sites stand off the road on either side, so the handset never passes right under one.
        const double radius = kRingRadius + (random_.percent(50) ? 1 : -1) * random_.between(200, 600);
        cell.x = radius * std::cos(bearing);
        cell.y = radius * std::sin(bearing);
        cell.arfcn = freshArfcn();
        for (int& hop : cell.hoppingArfcns) {
            hop = freshArfcn();
        }
        cell.bsic = random_.between(0, 63);
        cell.cellId = random_.between(1000, 65000);
        // Cells 0 to 4 form one area and 5 to 9 the other, so a full circuit passes two borders.
        const int area = i < kCellCount / 2 ? 0 : 1;
        cell.lac = lacs[area];
        cell.rac = racs[area];
        cell.rxLevAccessMin = random_.between(0, 3) * 2;
        cell.reselectOffset = random_.between(0, 3) * 2;
        cell.timeSlot = random_.between(0, 7);
        cell.hoppingSequence = random_.between(0, 63);
        cell.frameOffset = random_.between(0, 2715647);
        cell.timeAlignment = random_.between(0, 4999);
        cell.shadowDb = random_.gaussian() * 3;
        cells_.push_back(cell);
    }
}

void DriveModel::advance()
{
    // Distance along the arc divided by the radius is the angle in radians; fmod keeps it within
    // one turn.
    angle_ = std::fmod(angle_ + metresPerStep_ / kRingRadius, 2 * std::numbers::pi);
    measureCells();
    selectServingCell();
    measureServingLink();
}

double DriveModel::distanceTo(const CellSite& cell) const
{
    return std::hypot(eastMetres() - cell.x, northMetres() - cell.y);
}

void DriveModel::measureCells()
{
    for (CellSite& cell : cells_) {
        // Mean-reverting walk: about 3 dB of slow fading that changes over seconds.
        cell.shadowDb = 0.98 * cell.shadowDb + 0.6 * random_.gaussian();
        // The floor of 30 metres keeps the logarithm finite close to a site.
        const double metres = std::max(distanceTo(cell), 30.0);
        // At 1000 metres and without fading this gives -50 - 38 = -88 dBm, which becomes level 22
        // below.
        const double dBm = -50 - 38 * std::log10(metres / 100) + cell.shadowDb + 1.5 * random_.gaussian();
        cell.rxLev = clampLevel(dBm + 110);
    }
}

std::vector<const CellSite*> DriveModel::neighbours() const
{
    std::vector<const CellSite*> found;
    for (int i = 0; i < kCellCount; ++i) {
        if (i != serving_ && cells_[i].rxLev >= kNeighbourFloor) {
            found.push_back(&cells_[i]);
        }
    }
    // The stable sort leaves cells of equal level in index order, so the result does not depend on
    // the library's sorting method.
    std::stable_sort(found.begin(), found.end(),
                     [](const CellSite* a, const CellSite* b) { return a->rxLev > b->rxLev; });
    if (found.size() > kMaxNeighbours) {
        found.resize(kMaxNeighbours);
    }
    return found;
}

void DriveModel::selectServingCell()
{
    const auto candidates = neighbours();
    // With the serving cell at 20, the best neighbour needs at least 25; a single step short of
    // that starts the count again.
    if (candidates.empty() || candidates.front()->rxLev < serving().rxLev + kHandOverMargin) {
        strongerSteps_ = 0;
        return;
    }
    // The count goes on even if the best neighbour changes meanwhile; the hand-over goes to
    // whichever is strongest at the eighth step.
    if (++strongerSteps_ < kHandOverSteps) {
        return;
    }
    const int previousLac = serving().lac;
    // The candidates point into cells_, so the pointer difference is the cell's index.
    serving_ = static_cast<int>(candidates.front() - cells_.data());
    strongerSteps_ = 0;
    if (serving().lac != previousLac) {
        ++locationUpdates_;
    }
}

void DriveModel::measureServingLink()
{
    const int level = serving().rxLev;
    rxLevFull_ = std::clamp(level + random_.between(-1, 1), 0, 63);
    rxLevSub_ = std::clamp(level + random_.between(-2, 1), 0, 63);
    // Only the chosen arm draws, and a level of 30 or more draws nothing, so the level also
    // affects how far the generator advances.
    const int quality = level >= 30   ? 0
                        : level >= 22 ? random_.between(0, 1)
                        : level >= 15 ? random_.between(1, 3)
                                      : random_.between(3, 7);
    rxQualFull_ = quality;
    rxQualSub_ = std::clamp(quality + random_.between(-1, 1), 0, 7);
    // Power control: the nearer the cell, the lower the transmit power (higher level number).
    txLev_ = std::clamp(5 + (level - 20) / 2, 5, 19);
    // A site 1600 metres away gives 1600 / 553.8 = 2.89, rounded to 3.
    timingAdvance_ =
        std::min(63, static_cast<int>(std::lround(distanceTo(serving()) / kMetresPerTimingStep)));
    // Quality 5 or worse can occur only below level 15. From 45, twelve bad steps in a row bring
    // dsc_ to 0, while recovery adds 1 a step; radioLinkCounter_ falls by 1 and recovers by 2.
    const bool badBlock = quality >= 5;
    dsc_ = std::clamp(dsc_ + (badBlock ? -4 : 1), 0, 45);
    radioLinkCounter_ = std::clamp(radioLinkCounter_ + (badBlock ? -1 : 2), 0, 32);
    if (random_.percent(2)) {
        gprsTimeslots_ = std::clamp(gprsTimeslots_ + (random_.percent(50) ? 1 : -1), 1, 4);
    }
}

double DriveModel::eastMetres() const
{
    return kRingRadius * std::cos(angle_);
}

double DriveModel::northMetres() const
{
    return kRingRadius * std::sin(angle_);
}
