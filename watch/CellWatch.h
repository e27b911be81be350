#pragma once

#include "watch/CellWatchAlert.h"
#include "watch/CellWatchCycle.h"
#include "watch/CellWatchRecords.h"
#include "watch/CellWatchRule.h"
#include "watch/CellWatchSettings.h"
#include "watch/RecentTable.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Looks at the serving cell of each poll cycle and flags what a fake base station or a broken
// network plan looks like: a cell on a new channel, a channel and code that carry a new cell,
// a cell id with a new area code, an area code that no neighbour shares, a neighbour list that
// vanished, a foreign or invalid MCC, a fall back from good LTE to GSM.
//
// Each rule fires at most once per cell (per signature for "Channel with a new cell") in
// 10 minutes of the cycles' clock. Cells, cell ids and signatures are kept for the session,
// each table bounded by the settings' capacity; the least recently seen goes first, and a
// dropped cell forgets when its rules last fired.
//
// Not shared: one thread calls evaluate(), once per cycle, with times that do not go back.
class CellWatch {
  public:
    static constexpr std::int64_t kQuietUs = 600'000'000;         // between firings for one cell
    static constexpr std::int64_t kNewCellWindowUs = 600'000'000; // "Channel with a new cell"
    static constexpr double kNewCellRadiusM = 2000.0;
    static constexpr int kMinNeighbours = 3;
    static constexpr int kVanishedCycles = 3;
    static constexpr double kGoodLteRsrpDbm = -100.0;

    explicit CellWatch(CellWatchSettings settings);

    // The alerts of one cycle, in the order of the rules.
    std::vector<CellWatchAlert> evaluate(const CellWatchCycle& cycle);

  private:
    // What one evaluation works on: the cycle, its cell's record and the alerts so far.
    struct Evaluation {
        const CellWatchCycle& cycle;
        CellRecord& cell;
        std::vector<CellWatchAlert> alerts;
    };

    void checkCellOnNewChannel(Evaluation& evaluation);
    void checkChannelWithNewCell(Evaluation& evaluation);
    void checkSameCellNewAreaCode(Evaluation& evaluation);
    void checkAreaCodeUnlikeNeighbours(Evaluation& evaluation);
    void checkNeighbourListVanished(Evaluation& evaluation);
    void checkForeignOrInvalidNetwork(Evaluation& evaluation);
    void checkFellBackToGsm(Evaluation& evaluation);

    // Records a firing of rule for the cycle's cell unless it fired for that cell less than
    // 10 minutes ago.
    void fireForCell(Evaluation& evaluation, CellWatchRule rule, std::string details);
    static void addAlert(Evaluation& evaluation, CellWatchRule rule, std::string details);
    void countEmptyCycles(const CellWatchCycle& cycle, const CellKey& key);
    void rememberCycle(const CellWatchCycle& cycle, CellRecord& cell);
    void forgetPreviousCycle();

    CellWatchSettings settings_;
    RecentTable<CellKey, CellRecord, CellKeyHash> cells_;
    RecentTable<CellIdKey, CellIdRecord, CellIdKeyHash> cellIds_;
    RecentTable<SignatureKey, SignatureRecord, SignatureKeyHash> signatures_;

    std::optional<CellKey> previousCell_;
    int emptyCycles_ = 0;     // consecutive cycles of previousCell_ without neighbours
    std::string previousRat_; // the RAT of the cycle before; empty when it had no serving cell
    std::string lastLteRsrp_; // the last RSRP of the LTE cycles that ran up to the cycle before
};
