/*
 * Compares one poll cycle with what earlier cycles left behind and returns an alert for each rule
 * that finds a mismatch. evaluate() looks up the serving cell's record, updates the run of empty
 * neighbour lists, runs the checks in rule order and only then stores the cycle, so the checks
 * still see the earlier state. The signature and cell id checks update tables of their own as they
 * go. The signature check also keeps its own quiet time; the other rules fire through
 * fireForCell(), which keeps one per cell and rule.
 */
#include "watch/CellWatch.h"

#include "watch/GeoDistance.h"
#include "watch/NumberText.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace {

// Unsigned differences, so that no pair of clock readings can overflow.
std::uint64_t distanceUs(std::int64_t a, std::int64_t b)
{
    const auto ua = static_cast<std::uint64_t>(a);
    const auto ub = static_cast<std::uint64_t>(b);
    return a <= b ? ub - ua : ua - ub;
}

// False when later lies before earlier, so a clock that went back does not end a quiet time. The
// span itself is enough: exactly 600'000'000 apart gives true.
bool atLeastAfter(std::int64_t earlier, std::int64_t later, std::int64_t spanUs)
{
    return later >= earlier && distanceUs(earlier, later) >= static_cast<std::uint64_t>(spanUs);
}

bool within(std::int64_t a, std::int64_t b, std::int64_t spanUs)
{
    return distanceUs(a, b) <= static_cast<std::uint64_t>(spanUs);
}

// Three decimal digits from 200 to 799: the MCCs ITU-T E.212 gives to countries.
bool isCountryMcc(const std::string& mcc)
{
    // With three digits on both sides the text order is the number order, so "199" and "800" fail
    // and "262" passes.
    return mcc.size() == 3 &&
           std::all_of(mcc.begin(), mcc.end(), [](char c) { return c >= '0' && c <= '9'; }) && mcc >= "200" &&
           mcc <= "799";
}

std::string joined(const std::vector<std::string>& parts)
{
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : ", ") + part;
    return text;
}

// A blank channel is written "?", as a blank part of the cell text is.
const std::string& channelText(const std::string& channel)
{
    // Static, because the function returns a reference that must outlive the call.
    static const std::string unknown = "?";
    return channel.empty() ? unknown : channel;
}

} // namespace

// settings_ is declared ahead of the tables and so is initialised first; the tables read the
// capacity from it, not from the moved-from parameter.
CellWatch::CellWatch(CellWatchSettings settings)
    : settings_(std::move(settings)), cells_(settings_.capacity), cellIds_(settings_.capacity),
      signatures_(settings_.capacity)
{
}

std::vector<CellWatchAlert> CellWatch::evaluate(const CellWatchCycle& cycle)
{
    const CellWatchServing& serving = cycle.serving;
    if (!serving.present()) {
        forgetPreviousCycle();
        return {};
    }
    const CellKey key{serving.rat, serving.mcc, serving.mnc, serving.areaCode, serving.cellId};
    countEmptyCycles(cycle, key);
    Evaluation evaluation{cycle, cells_.touch(key), {}};
    checkCellOnNewChannel(evaluation);
    checkChannelWithNewCell(evaluation);
    checkSameCellNewAreaCode(evaluation);
    checkAreaCodeUnlikeNeighbours(evaluation);
    checkNeighbourListVanished(evaluation);
    checkForeignOrInvalidNetwork(evaluation);
    checkFellBackToGsm(evaluation);
    rememberCycle(cycle, evaluation.cell);
    return std::move(evaluation.alerts);
}

void CellWatch::checkCellOnNewChannel(Evaluation& evaluation)
{
    const CellWatchServing& serving = evaluation.cycle.serving;
    const std::string& earlier = evaluation.cell.lastChannel;
    // Without an area code or cell id the key may stand for several cells, whose channels differ
    // anyway.
    if (serving.channel.empty() || serving.areaCode.empty() || serving.cellId.empty() || earlier.empty() ||
        earlier == serving.channel)
        return;
    fireForCell(evaluation, CellWatchRule::CellOnNewChannel,
                serving.text() + " was on " + serving.channelName() + " " + earlier + ", now on " +
                    serving.channel);
}

void CellWatch::checkChannelWithNewCell(Evaluation& evaluation)
{
    const CellWatchCycle& cycle = evaluation.cycle;
    const CellWatchServing& serving = cycle.serving;
    // UMTS has no code, so an empty one is normal there; for the other RATs it leaves the
    // signature incomplete.
    if (serving.channel.empty() || serving.cellId.empty() || (serving.hasCode() && serving.code.empty()))
        return;
    bool isNew = false;
    SignatureRecord& signature = signatures_.touch({serving.rat, serving.channel, serving.code}, &isNew);
    if (!isNew && signature.cellId == serving.cellId)
        return;
    // The window starts when the earlier cell id was first seen here, not last seen: with a first
    // sighting at 0 s, a new id at 540 s counts and one at 660 s does not. Distance can rule a
    // change out only when both positions are known.
    const bool nearEarlierCell =
        !isNew && within(signature.firstSightingUs, cycle.timeUs, kNewCellWindowUs) &&
        (!signature.firstSightingPosition || !cycle.position ||
         GeoDistance::metres(*signature.firstSightingPosition, *cycle.position) <= kNewCellRadiusM);
    const bool quiet =
        signature.lastFiringUs && !atLeastAfter(*signature.lastFiringUs, cycle.timeUs, kQuietUs);
    if (nearEarlierCell && !quiet) {
        signature.lastFiringUs = cycle.timeUs;
        std::string details = serving.text() + " on " + serving.channelName() + " " + serving.channel;
        if (serving.hasCode())
            details += std::string(" ") + serving.codeName() + " " + serving.code;
        addAlert(evaluation, CellWatchRule::ChannelWithNewCell,
                 details + ", which carried CI " + signature.cellId);
    }
    // The new id takes the signature over even when no alert was raised, so the next change is
    // measured against it.
    signature.cellId = serving.cellId;
    signature.firstSightingUs = cycle.timeUs;
    signature.firstSightingPosition = cycle.position;
}

void CellWatch::checkSameCellNewAreaCode(Evaluation& evaluation)
{
    const CellWatchServing& serving = evaluation.cycle.serving;
    if (serving.cellId.empty() || serving.areaCode.empty())
        return;
    CellIdRecord& cellId = cellIds_.touch({serving.rat, serving.mcc, serving.mnc, serving.cellId});
    // The new area code is stored whether or not the rule fires, so a change is seen once, in the
    // cycle where it happens. The quiet time belongs to the key with its area code: after 100 to
    // 200, a first step back to 100 can fire at once.
    const std::string earlier = std::exchange(cellId.lastAreaCode, serving.areaCode);
    if (earlier.empty() || earlier == serving.areaCode)
        return;
    fireForCell(evaluation, CellWatchRule::SameCellNewAreaCode,
                serving.text() + " was " + serving.areaCodeName() + " " + earlier);
}

void CellWatch::checkAreaCodeUnlikeNeighbours(Evaluation& evaluation)
{
    const CellWatchServing& serving = evaluation.cycle.serving;
    const std::vector<std::string>& lacs = evaluation.cycle.neighbourLacs;
    // lacs.size() counts reported LACs with repeats, so three neighbours that share one LAC are
    // enough.
    if (!serving.isGsmOrUmts() || serving.areaCode.empty() || lacs.size() < kMinNeighbours ||
        std::find(lacs.begin(), lacs.end(), serving.areaCode) != lacs.end())
        return;
    std::vector<std::string> distinct;
    for (const std::string& lac : lacs) {
        if (std::find(distinct.begin(), distinct.end(), lac) == distinct.end())
            distinct.push_back(lac);
    }
    fireForCell(evaluation, CellWatchRule::AreaCodeUnlikeNeighbours,
                serving.text() + ", neighbours report LAC " + joined(distinct));
}

void CellWatch::checkNeighbourListVanished(Evaluation& evaluation)
{
    const int earlierNeighbours = evaluation.cell.mostNeighbours;
    // mostNeighbours does not include this cycle yet. With counts 5, 0, 0, 0 the third empty cycle
    // brings emptyCycles_ to 3 and the rule fires.
    if (emptyCycles_ < kVanishedCycles || earlierNeighbours < kMinNeighbours)
        return;
    fireForCell(evaluation, CellWatchRule::NeighbourListVanished,
                evaluation.cycle.serving.text() + " had " + std::to_string(earlierNeighbours) +
                    " neighbours, none in " + std::to_string(kVanishedCycles) + " cycles");
}

void CellWatch::checkForeignOrInvalidNetwork(Evaluation& evaluation)
{
    const CellWatchServing& serving = evaluation.cycle.serving;
    const std::string& mcc = serving.mcc;
    if (mcc.empty())
        return;
    if (!isCountryMcc(mcc)) {
        fireForCell(evaluation, CellWatchRule::ForeignOrInvalidNetwork,
                    serving.text() + ", MCC " + mcc + " is not valid");
        return;
    }
    const std::vector<std::string>& home = settings_.homeMccs;
    // A foreign MCC counts only while some registration state is "home"; when roaming, a foreign
    // network is expected.
    if (home.empty() || std::find(home.begin(), home.end(), mcc) != home.end() ||
        !evaluation.cycle.registration.anyHome())
        return;
    fireForCell(evaluation, CellWatchRule::ForeignOrInvalidNetwork,
                serving.text() + ", MCC " + mcc + " is not a home network (" + joined(home) + ")");
}

void CellWatch::checkFellBackToGsm(Evaluation& evaluation)
{
    const CellWatchServing& serving = evaluation.cycle.serving;
    if (previousRat_ != "LTE" || serving.rat != "GSM")
        return;
    // rememberCycle() has not run yet, so this is still the value from the LTE cycles. -95 and
    // -100 go on; -101 or text that is not a number stops here.
    const std::optional<double> rsrp = numberOfText(lastLteRsrp_);
    if (!rsrp || *rsrp < kGoodLteRsrpDbm)
        return;
    fireForCell(evaluation, CellWatchRule::FellBackToGsm,
                serving.text() + " on ARFCN " + channelText(serving.channel) + ", LTE RSRP was " +
                    lastLteRsrp_ + " dBm");
}

void CellWatch::fireForCell(Evaluation& evaluation, CellWatchRule rule, std::string details)
{
    std::optional<std::int64_t>& last = evaluation.cell.lastFiringUs[static_cast<std::size_t>(rule)];
    const std::int64_t now = evaluation.cycle.timeUs;
    // A suppressed firing leaves last alone, so a condition that persists fires again after the
    // quiet time instead of being put off further each cycle.
    if (last && !atLeastAfter(*last, now, kQuietUs))
        return;
    last = now;
    addAlert(evaluation, rule, std::move(details));
}

void CellWatch::addAlert(Evaluation& evaluation, CellWatchRule rule, std::string details)
{
    const CellWatchCycle& cycle = evaluation.cycle;
    evaluation.alerts.push_back(CellWatchAlert{cycle.timeUs, std::string(cellWatchRuleName(rule)),
                                               cycle.serving.text(), std::move(details), cycle.position});
}

void CellWatch::countEmptyCycles(const CellWatchCycle& cycle, const CellKey& key)
{
    // Neighbour counts 4, 0, 0, 0, 0 for one cell give 0, 1, 2, 3, 3; a change of any key part,
    // area code included, starts the run again.
    if (!previousCell_ || *previousCell_ != key)
        emptyCycles_ = 0;
    // Capped: past the threshold only "still none" matters.
    emptyCycles_ = cycle.neighbourCount == 0 ? std::min(emptyCycles_ + 1, kVanishedCycles) : 0;
    previousCell_ = key;
}

void CellWatch::rememberCycle(const CellWatchCycle& cycle, CellRecord& cell)
{
    const CellWatchServing& serving = cycle.serving;
    if (!serving.channel.empty())
        cell.lastChannel = serving.channel;
    cell.mostNeighbours = std::max(cell.mostNeighbours, cycle.neighbourCount);
    // An LTE cycle with a blank RSRP keeps the value before it, so one missing reading does not
    // hide a fall back to GSM.
    if (serving.rat != "LTE")
        lastLteRsrp_.clear();
    else if (!cycle.rsrpDbm.empty())
        lastLteRsrp_ = cycle.rsrpDbm;
    previousRat_ = serving.rat;
}

// A gap without a serving cell breaks the link to the cycle before: LTE, no cell, GSM does not
// fire the fall-back rule. The tables and their quiet times stay.
void CellWatch::forgetPreviousCycle()
{
    previousCell_.reset();
    emptyCycles_ = 0;
    previousRat_.clear();
    lastLteRsrp_.clear();
}
