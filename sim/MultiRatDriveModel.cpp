/*
 * Lays out a ring of sites from the seed, then moves the module along it and lets it choose its
 * serving cell. The constructor builds the network, measures it and picks a first cell; each
 * advance() moves, measures and only then selects, so levels and serving cell belong to the same
 * place. The cells stay in one vector that does not grow after construction, and serving_ and
 * candidate_ are indexes into it. Network, fading and start draw from one random sequence, so
 * adding or reordering a draw changes the whole drive of a given seed.
 */
#include "sim/MultiRatDriveModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace {

constexpr int kSiteCount = 10;
constexpr int kLteSites = 5; // sites 0 to 4 carry LTE; 5 to 9 are the GSM stretch
// Three location areas along the ring, each a run of neighbouring sites; the LTE sites' tracking
// areas have the same borders, so the LTE stretch crosses one of them.
constexpr int kAreaCount = 3;
constexpr std::array<int, kSiteCount> kAreaOfSite{0, 0, 0, 1, 1, 1, 1, 2, 2, 2};
constexpr double kRingRadius = 1600; // metres
// One step of GSM timing advance is one bit period of travel there and back.
constexpr double kMetresPerTimingStep = 553.8;

constexpr int kGsmHeardDbm = -100;  // weaker GSM cells are not reported
constexpr int kLteHeardDbm = -124;  // nor weaker LTE cells
// The 8 dB between leaving and returning keeps a module at the edge of LTE from swinging between
// the two networks.
constexpr int kLteLeaveDbm = -112;  // below this on every LTE cell the module falls back to GSM
constexpr int kLteReturnDbm = -104; // and above this it returns to LTE
constexpr int kLteHandOverMarginDb = 3;
constexpr int kGsmHandOverMarginDb = 5;
constexpr int kSteadySteps = 2;
// -174 dBm per Hz, plus 41.8 dB for 15 kHz, plus 7 dB gives -125.2.
constexpr double kNoisePerResourceElementDbm = -125.2; // thermal noise in 15 kHz, noise figure 7 dB

struct LteCarrier {
    int earfcn;
    int band;
    int bandwidthCode;
    int resourceBlocks;
    double extraGainDb;
};

constexpr LteCarrier kBand3{1300, 3, 5, 100, 0};
constexpr LteCarrier kBand20{6300, 20, 3, 50, 4};

double toMilliwatts(double dBm)
{
    return std::pow(10.0, dBm / 10);
}

double toDbm(double milliwatts)
{
    return 10 * std::log10(milliwatts);
}

int rounded(double value)
{
    return static_cast<int>(std::lround(value));
}

} // namespace

// At 90 km/h a step is 25 m. The first cell needs no steady steps: it is the strongest LTE cell if
// that reaches the return level, otherwise the strongest GSM cell.
MultiRatDriveModel::MultiRatDriveModel(std::uint64_t seed, int speedKmh, bool lteCapable)
    : random_(seed ^ 0x4C7EULL), metresPerStep_(speedKmh / 3.6), lteCapable_(lteCapable)
{
    buildNetwork();
    angle_ = random_.unit() * 2 * std::numbers::pi;
    measureCells();
    const int lte = lteCapable_ ? strongest(RadioCell::Rat::Lte) : -1;
    serving_ = lte >= 0 && cells_[lte].levelDbm >= kLteReturnDbm ? lte : strongest(RadioCell::Rat::Gsm);
}

void MultiRatDriveModel::buildNetwork()
{
    // Each area code from a range of its own, so that no two areas share one.
    std::array<int, kAreaCount> lacs{};
    std::array<int, kAreaCount> tacs{};
    for (int area = 0; area < kAreaCount; ++area) {
        // The ranges start at 0x1000, 0x6000 and 0xB000; the last ends at 0xFFFF, so the codes
        // still fit in 16 bits.
        const int low = 0x1000 + area * 0x5000;
        lacs[area] = random_.between(low, low + 0x4FFF);
        tacs[area] = random_.between(low, low + 0x4FFF);
    }
    std::vector<int> taken; // the cell ids and eNodeB ids given so far: each is unique in the network
    auto fresh = [&](int low, int high) {
        for (;;) {
            const int value = random_.between(low, high);
            if (std::find(taken.begin(), taken.end(), value) == taken.end()) {
                taken.push_back(value);
                return value;
            }
        }
    };
    std::vector<int> pcis;
    // Draws again until the value is unused. The LTE sites need 7 of the 504 identities, so this
    // ends quickly; a far larger network would run out of them and loop for ever.
    auto freshPci = [&] {
        for (;;) {
            const int pci = random_.between(0, 503);
            if (std::find(pcis.begin(), pcis.end(), pci) == pcis.end()) {
                pcis.push_back(pci);
                return pci;
            }
        }
    };
    // Sites are two channels apart from here on, so the highest is 100 + 18 = 118, still inside
    // the 900 MHz band, which ends at 124.
    const int firstArfcn = random_.between(1, 100);
    for (int site = 0; site < kSiteCount; ++site) {
        const double bearing = 2 * std::numbers::pi * site / kSiteCount + (random_.unit() - 0.5) * 0.2;
        // Sites stand 200 to 500 m inside or outside the road, at a radius of 1100 to 1400 m or
        // 1800 to 2100 m, so the module passes near them but not through them.
        const double radius = kRingRadius + (random_.percent(50) ? 1 : -1) * random_.between(200, 500);
        const int area = kAreaOfSite[site];
        // Every site has a 900 MHz and an 1800 MHz cell in its location area, as dual-band sites
        // do: whoever is served by one of them hears the other.
        RadioCell gsm;
        gsm.x = radius * std::cos(bearing);
        gsm.y = radius * std::sin(bearing);
        gsm.areaCode = lacs[area];
        // The 1800 MHz cell reaches a little less far.
        const std::pair<int, double> bands[] = {{firstArfcn + site * 2, 0.0}, {600 + site * 7, -3.0}};
        for (const auto& [arfcn, extraGainDb] : bands) {
            RadioCell cell = gsm;
            cell.arfcn = arfcn;
            cell.bsic = random_.between(0, 63);
            cell.cellId = fresh(0x1000, 0xFFFE);
            cell.extraGainDb = extraGainDb;
            cell.rxLevAccessMin = random_.between(0, 3) * 2;
            cell.reselectOffset = random_.between(0, 3) * 2;
            cell.shadowDb = random_.gaussian() * 3;
            cells_.push_back(cell);
        }
        if (site >= kLteSites) {
            continue;
        }
        const int eNodeB = fresh(0x10000, 0xFFFFF);
        for (const LteCarrier* carrier : {&kBand3, &kBand20}) {
            if (carrier == &kBand20 && site % 2 == 0) {
                continue; // the 800 MHz layer stands on every other site
            }
            // Copying the GSM cell puts the LTE cell on the same mast; the fields that differ are
            // overwritten below.
            RadioCell lte = gsm;
            lte.rat = RadioCell::Rat::Lte;
            // The eNodeB id takes the upper 20 bits and the cell number the lower 8: eNodeB
            // 0x12345 gives 0x1234501 on band 3 and 0x123450B on band 20.
            lte.cellId = eNodeB << 8 | (carrier == &kBand3 ? 1 : 11);
            lte.areaCode = tacs[area];
            lte.earfcn = carrier->earfcn;
            lte.band = carrier->band;
            lte.bandwidthCode = carrier->bandwidthCode;
            lte.resourceBlocks = carrier->resourceBlocks;
            lte.extraGainDb = carrier->extraGainDb;
            lte.pci = freshPci();
            lte.load = 0.3 + 0.4 * random_.unit();
            lte.shadowDb = random_.gaussian() * 3;
            cells_.push_back(lte);
        }
    }
}

void MultiRatDriveModel::advance()
{
    ++steps_;
    // At 90 km/h this adds 25 / 1600 = 0.0156 radians, so a lap takes about 402 steps. The
    // remainder keeps the angle below a full turn.
    angle_ = std::fmod(angle_ + metresPerStep_ / kRingRadius, 2 * std::numbers::pi);
    measureCells();
    selectServingCell();
}

double MultiRatDriveModel::distanceTo(const RadioCell& cell) const
{
    return std::hypot(eastMetres() - cell.x, northMetres() - cell.y);
}

void MultiRatDriveModel::measureCells()
{
    for (RadioCell& cell : cells_) {
        // Nine tenths of the old value carry over, so fading drifts from step to step instead of
        // jumping; the fresh noise keeps it from dying out.
        cell.shadowDb = 0.9 * cell.shadowDb + 1.2 * random_.gaussian();
        const double metres = std::max(distanceTo(cell), 30.0);
        // The level falls by 38 dB for each tenfold distance from 100 m: nothing is lost at 100 m,
        // 38 dB at 1000 m. The 30 m floor keeps the logarithm finite.
        const double pathDb = 38 * std::log10(metres / 100);
        if (cell.isLte()) {
            const double rsrp = -66 - pathDb + cell.extraGainDb + cell.shadowDb + random_.gaussian();
            cell.rsrpTenths = std::clamp(rounded(rsrp * 10), -1400, -440);
            cell.levelDbm = rounded(cell.rsrpTenths / 10.0);
        } else {
            const double level = -50 - pathDb + cell.extraGainDb + cell.shadowDb + 1.5 * random_.gaussian();
            cell.levelDbm = std::clamp(rounded(level), -111, -48);
        }
    }
    // A second pass, because the interference on a cell is summed from the others' RSRP, which
    // must all be from this step.
    for (RadioCell& cell : cells_) {
        if (cell.isLte()) {
            measureLte(cell);
        }
    }
}

// RSSI sums the cell's own used resource elements, those of the other cells on its channel and
// the noise over the whole bandwidth; RSRQ and SINR follow from it.
void MultiRatDriveModel::measureLte(RadioCell& cell) const
{
    const double rsrp = cell.rsrpTenths / 10.0;
    // Starting from the noise keeps the sum above zero, so the logarithm for SINR is defined even
    // with no other cell on the channel.
    double interference = toMilliwatts(kNoisePerResourceElementDbm);
    for (const RadioCell& other : cells_) {
        if (&other != &cell && other.isLte() && other.earfcn == cell.earfcn) {
            interference += other.load * toMilliwatts(other.rsrpTenths / 10.0);
        }
    }
    const double perResourceElement = cell.load * toMilliwatts(rsrp) + interference;
    // A resource block has 12 subcarriers. With 100 blocks, a load of 0.5 and negligible
    // interference, RSSI lies 10 log10(600) = 27.8 dB above RSRP, and RSRQ becomes 20 - 27.8 =
    // -7.8 dB.
    const double rssi = toDbm(12.0 * cell.resourceBlocks * perResourceElement);
    const double rsrq = std::clamp(10 * std::log10(cell.resourceBlocks) + rsrp - rssi, -19.5, -3.0);
    cell.rssiTenths = rounded(rssi * 10);
    cell.rsrqTenths = rounded(rsrq * 10);
    cell.rssiDbm = rounded(rssi);
    cell.rsrqDb = rounded(rsrq);
    cell.sinrDb = std::clamp(rounded(rsrp - toDbm(interference)), -10, 30);
}

int MultiRatDriveModel::strongest(RadioCell::Rat rat) const
{
    // Of equally strong cells the first in the vector wins.
    int best = -1;
    for (int i = 0; i < static_cast<int>(cells_.size()); ++i) {
        if (cells_[i].rat == rat && (best < 0 || cells_[i].levelDbm > cells_[best].levelDbm)) {
            best = i;
        }
    }
    return best;
}

void MultiRatDriveModel::selectServingCell()
{
    const int bestLte = lteCapable_ ? strongest(RadioCell::Rat::Lte) : -1;
    const int bestGsm = strongest(RadioCell::Rat::Gsm);
    const RadioCell& current = serving();
    int candidate = -1;
    if (current.isLte()) {
        // bestLte is a valid index here, since only an LTE-capable module can be on LTE. The best
        // LTE cell decides, not the serving one: with the serving cell at -115 and another at -110
        // the module moves within LTE.
        if (cells_[bestLte].levelDbm < kLteLeaveDbm) {
            candidate = bestGsm;
        } else if (bestLte != serving_ &&
                   cells_[bestLte].levelDbm >= current.levelDbm + kLteHandOverMarginDb) {
            candidate = bestLte;
        }
    } else if (bestLte >= 0 && cells_[bestLte].levelDbm >= kLteReturnDbm) {
        // LTE is preferred once strong enough, however much stronger the GSM cells are.
        candidate = bestLte;
    } else if (bestGsm != serving_ && cells_[bestGsm].levelDbm >= current.levelDbm + kGsmHandOverMarginDb) {
        candidate = bestGsm;
    }
    // Called with -1 too, so that a step without a better cell breaks the run.
    handOverAfterSteadySteps(candidate);
}

void MultiRatDriveModel::handOverAfterSteadySteps(int candidate)
{
    if (candidate < 0) {
        candidate_ = -1;
        steadySteps_ = 0;
        return;
    }
    // The same kind of move counts even when the best cell of it changes meanwhile.
    const bool sameMove = candidate_ >= 0 && cells_[candidate_].rat == cells_[candidate].rat;
    // If GSM cell A leads on one step and GSM cell B on the next, the count reaches 2 and the
    // module moves to B. A candidate of the other network restarts the count at 1.
    steadySteps_ = sameMove ? steadySteps_ + 1 : 1;
    candidate_ = candidate;
    if (steadySteps_ >= kSteadySteps) {
        serving_ = candidate;
        candidate_ = -1;
        steadySteps_ = 0;
    }
}

// Also answers while the module is on LTE, when no GSM cell is left out as the serving one. The
// pointers lead into cells_, so their values change with the next advance().
std::vector<const RadioCell*> MultiRatDriveModel::gsmNeighbours() const
{
    std::vector<const RadioCell*> found;
    for (const RadioCell& cell : cells_) {
        if (&cell != &serving() && !cell.isLte() && cell.levelDbm >= kGsmHeardDbm) {
            found.push_back(&cell);
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const RadioCell* a, const RadioCell* b) { return a->levelDbm > b->levelDbm; });
    // Cut only after sorting, so the weakest cells are the ones dropped.
    found.resize(std::min<size_t>(found.size(), kMaxGsmNeighbours));
    return found;
}

std::vector<const RadioCell*> MultiRatDriveModel::lteNeighbours(bool intraFrequency) const
{
    std::vector<const RadioCell*> found;
    if (!serving().isLte()) {
        return found;
    }
    for (const RadioCell& cell : cells_) {
        // Comparing the channel test with the flag serves both cases: true keeps cells on the
        // serving EARFCN, false those on another.
        if (&cell != &serving() && cell.isLte() && (cell.earfcn == serving().earfcn) == intraFrequency &&
            cell.levelDbm >= kLteHeardDbm) {
            found.push_back(&cell);
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const RadioCell* a, const RadioCell* b) { return a->levelDbm > b->levelDbm; });
    found.resize(std::min<size_t>(found.size(), kMaxLteNeighbours));
    return found;
}

int MultiRatDriveModel::timingAdvance() const
{
    // The value is capped at 63, the largest GSM timing advance; 1500 m gives 2.7, rounded to 3.
    return std::min(63, rounded(distanceTo(serving()) / kMetresPerTimingStep));
}

int MultiRatDriveModel::rxQual() const
{
    // Quality is derived from the level alone: the weaker the signal, the higher and so the worse
    // the figure.
    const int index = serving().rxLevIndex();
    return index >= 30 ? 0 : index >= 22 ? 1 : index >= 15 ? 3 : 5;
}

double MultiRatDriveModel::eastMetres() const
{
    return kRingRadius * std::cos(angle_);
}

double MultiRatDriveModel::northMetres() const
{
    return kRingRadius * std::sin(angle_);
}
