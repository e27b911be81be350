/*
 * Plays sequences of poll cycles through a CellWatchSnapshot and a CellWatch and compares the
 * alert lines of each cycle with the expected ones. Items go into the snapshot first, then cycle()
 * freezes them with a time and evaluate() judges them against what the watch remembers from
 * earlier cycles. Both objects live for one whole case, so the order and times of its steps
 * matter. Tables of cases, one per rule, then for rules firing together, throttling and capacity,
 * all share one test body. Two separate tests check the fields of an alert and cycles without a
 * usable serving cell.
 */
#include "CellDeliveries.h"

#include "watch/CellWatch.h"
#include "watch/CellWatchSnapshot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

// One poll cycle: the items delivered before its end, and the alert lines it must give.
struct Step {
    // Microseconds, as seconds(600) + 1 in the tables is one microsecond past ten minutes.
    std::int64_t timeUs;
    // Only changes are needed, since the snapshot keeps earlier items. Something that should be
    // gone, such as a neighbour list, has to be blanked explicitly.
    Deliveries items;
    std::vector<std::string> lines;
};

struct RunCase {
    const char* name;
    std::vector<Step> steps;
    // Cases that leave this out run with the default settings, in which no home network is listed.
    CellWatchSettings settings = {};
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RunCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const RunCase& runCase, std::ostream* out)
{
    *out << runCase.name;
}

class CellWatchRun : public testing::TestWithParam<RunCase> {};

// All rules run in every cycle and the complete list of lines is compared. A new case must
// therefore keep the other rules quiet, for instance by changing channel or BSIC along with the
// cell, or list their lines too.
TEST_P(CellWatchRun, GivesTheAlertLinesOfEachCycle)
{
    // Fresh for each case, so that neither remembered cells nor throttling leak from one case into
    // the next.
    CellWatchSnapshot snapshot;
    CellWatch watch(GetParam().settings);
    int number = 0;
    for (const Step& step : GetParam().steps) {
        feed(snapshot, step.items);
        std::vector<std::string> lines;
        for (const CellWatchAlert& alert : watch.evaluate(snapshot.cycle(step.timeUs))) {
            EXPECT_EQ(alert.timeUs, step.timeUs);
            // The separator is part of the check: a cell ending in "CI 1" would otherwise also
            // match details about "CI 10".
            EXPECT_TRUE(alert.details.starts_with(alert.cell + " ") ||
                        alert.details.starts_with(alert.cell + ","))
                << alert.details;
            lines.push_back(alert.line());
        }
        // A failed expectation does not stop the loop, so the cycle number and time tell which
        // step went wrong.
        EXPECT_EQ(lines, step.lines) << "cycle " << number << " at " << step.timeUs << " µs";
        ++number;
    }
}

// GoogleTest wants these names unique within a suite and made of letters, digits or underscores,
// hence case names without blanks.
std::string caseName(const testing::TestParamInfo<RunCase>& info)
{
    return info.param.name;
}

CellWatchSettings settingsWith(std::vector<std::string> homeMccs, std::size_t capacity)
{
    CellWatchSettings settings;
    settings.homeMccs = std::move(homeMccs);
    settings.capacity = capacity;
    return settings;
}

// These two are copied into the tables below and must be defined before them, as objects in one
// source file are initialized in order of definition.
const CellWatchSettings homeIn263 = settingsWith({"263", "264"}, CellWatchSettings::kDefaultCapacity);
const CellWatchSettings capacityOfTwo = settingsWith({}, 2);

// A cell is network, area code and cell id together, and its last known channel is compared with
// the present one. A blank channel neither fires nor replaces the stored one: 82, blank, 90 still
// reports "was on ARFCN 82". With LAC 4712 instead of 4711 the same CI is another cell, so the
// move to channel 90 is not reported and only the area code rule speaks.
const RunCase cellOnNewChannel[] = {
    {"GsmCellMovesToAnotherArfcn",
     {{0, gsm("4711", "20113", "82"), {}},
      {seconds(5),
       gsm("4711", "20113", "90"),
       {"Cell on a new channel: 262-01 LAC 4711 CI 20113 was on ARFCN 82, now on 90"}}}},
    {"LteCellNamesEarfcnAndTac",
     {{0, lte("12345", "33815299", "6300"), {}},
      {seconds(5),
       lte("12345", "33815299", "1300"),
       {"Cell on a new channel: 262-01 TAC 12345 CI 33815299 was on EARFCN 6300, now on 1300"}}}},
    {"UmtsCellNamesUarfcn",
     {{0, umts("1000", "1234", "10700"), {}},
      {seconds(5),
       umts("1000", "1234", "10563"),
       {"Cell on a new channel: 262-01 LAC 1000 CI 1234 was on UARFCN 10700, now on 10563"}}}},
    {"SameCellAgainOnItsOwnChannel",
     {{0, gsm("4711", "20113", "82"), {}},
      {seconds(5), gsm("4711", "20113", "82"), {}},
      {seconds(5000), gsm("4711", "20113", "82"), {}}}},
    {"CycleWithBlankChannelIsSkippedAndEarlierIsTheLastChannelSeen",
     {{0, gsm("4711", "20113", "82"), {}},
      {seconds(5), gsm("4711", "20113", ""), {}},
      {seconds(10),
       gsm("4711", "20113", "90"),
       {"Cell on a new channel: 262-01 LAC 4711 CI 20113 was on ARFCN 82, now on 90"}}}},
    {"AnotherCellOnAnotherChannel",
     {{0, gsm("4711", "20113", "82"), {}}, {seconds(5), gsm("4711", "20114", "90", "6"), {}}}},
    {"NewAreaCodeMakesAnotherCell",
     {{0, gsm("4711", "20113", "82"), {}},
      {seconds(5),
       gsm("4712", "20113", "90"),
       {"Same cell, new area code: 262-01 LAC 4712 CI 20113 was LAC 4711"}}}},
};
// The channel is named by RAT: ARFCN for GSM, UARFCN for UMTS, EARFCN for LTE.
INSTANTIATE_TEST_SUITE_P(CellOnNewChannel, CellWatchRun, testing::ValuesIn(cellOnNewChannel), caseName);

// 52.52 + 0.0179 degrees of latitude is 1990 m north, 52.52 + 0.0181 is 2013 m.
const RunCase channelWithNewCell[] = {
    {"NewCellIdAtExactlyTenMinutes",
     {{0, gsm("4711", "20113", "82"), {}},
      {seconds(600),
       gsm("4711", "20999", "82"),
       {"Channel with a new cell: 262-01 LAC 4711 CI 20999 on ARFCN 82 BSIC 5, which carried CI 20113"}}}},
    {"NewCellIdOneMicrosecondAfterTenMinutes",
     {{0, gsm("4711", "20113", "82"), {}}, {seconds(600) + 1, gsm("4711", "20999", "82"), {}}}},
    {"TenMinutesCountFromTheFirstSightingNotTheLast",
     {{0, gsm("4711", "20113", "82"), {}},
      {seconds(500), gsm("4711", "20113", "82"), {}},
      {seconds(700), gsm("4711", "20999", "82"), {}}}},
    {"LteNamesPci",
     {{0, lte("12345", "33815299", "6300", "94"), {}},
      {seconds(5),
       lte("12345", "33815300", "6300", "94"),
       {"Channel with a new cell: 262-01 TAC 12345 CI 33815300 on EARFCN 6300 PCI 94, which carried CI "
        "33815299"}}}},
    {"UmtsSignatureHasNoCode",
     {{0, umts("1000", "1234", "10700"), {}},
      {seconds(5),
       umts("1000", "5678", "10700"),
       {"Channel with a new cell: 262-01 LAC 1000 CI 5678 on UARFCN 10700, which carried CI 1234"}}}},
    {"OtherBsicIsAnotherSignature",
     {{0, gsm("4711", "20113", "82", "5"), {}}, {seconds(5), gsm("4711", "20999", "82", "6"), {}}}},
    {"WithinTwoKilometres",
     {{0, gsm("4711", "20113", "82") + fix("52.52", "13.4"), {}},
      {seconds(5),
       gsm("4711", "20999", "82") + fix("52.5379", "13.4"),
       {"Channel with a new cell: 262-01 LAC 4711 CI 20999 on ARFCN 82 BSIC 5, which carried CI 20113"}}}},
    {"BeyondTwoKilometres",
     {{0, gsm("4711", "20113", "82") + fix("52.52", "13.4"), {}},
      {seconds(5), gsm("4711", "20999", "82") + fix("52.5381", "13.4"), {}}}},
    {"DistanceNotCheckedWhenOneMomentHasNoPosition",
     {{0, gsm("4711", "20113", "82"), {}},
      {seconds(5),
       gsm("4711", "20999", "82") + fix("60", "20"),
       {"Channel with a new cell: 262-01 LAC 4711 CI 20999 on ARFCN 82 BSIC 5, which carried CI 20113"}}}},
    {"SignatureThenBelongsToTheNewCellAndIsThrottled",
     {{0, gsm("4711", "20113", "82"), {}},
      {seconds(10),
       gsm("4711", "20999", "82"),
       {"Channel with a new cell: 262-01 LAC 4711 CI 20999 on ARFCN 82 BSIC 5, which carried CI 20113"}},
      {seconds(20), gsm("4711", "20999", "82"), {}},
      {seconds(30), gsm("4711", "20113", "82"), {}},
      {seconds(610),
       gsm("4711", "20777", "82"),
       {"Channel with a new cell: 262-01 LAC 4711 CI 20777 on ARFCN 82 BSIC 5, which carried CI 20113"}}}},
};
// A signature is the channel plus the BSIC or PCI, if there is one. In the throttled case it
// passes to CI 20999 at 10 s with an alert, and back to 20113 at 30 s silently, 20 s after that
// alert. The silent change is still stored: at 610 s the throttle has just run out (610 - 10 =
// 600), the sighting of 20113 is 580 s old, and the line names 20113. The distance limit applies
// only when both moments have a position.
INSTANTIATE_TEST_SUITE_P(ChannelWithNewCell, CellWatchRun, testing::ValuesIn(channelWithNewCell), caseName);

// The area code is remembered per network and cell id, so the same CI under MCC 263 is unrelated.
// A blank area code leaves the stored one alone: 4711, blank, 4711 is no change. Throttling uses
// the cell including its new area code. The return to 4711 at 20 s is therefore reported, while
// 4712 at 30 s is silent because it was reported at 10 s.
const RunCase sameCellNewAreaCode[] = {
    {"LteCellIdWithNewTac",
     {{0, lte("12345", "33815299", "6300"), {}},
      {seconds(5),
       lte("12346", "33815299", "6300"),
       {"Same cell, new area code: 262-01 TAC 12346 CI 33815299 was TAC 12345"}}}},
    {"OtherNetworkIsAnotherCellId",
     {{0, gsm("4711", "20113", "82", "5", "262"), {}},
      {seconds(5), gsm("4712", "20113", "82", "5", "263"), {}}}},
    {"BlankAreaCodeIsSkipped",
     {{0, gsm("4711", "20113", "82"), {}},
      {seconds(5), gsm("", "20113", "82"), {}},
      {seconds(10), gsm("4711", "20113", "82"), {}}}},
    {"ThrottledPerCellWithItsAreaCode",
     {{0, gsm("4711", "20113", "82"), {}},
      {seconds(10),
       gsm("4712", "20113", "82"),
       {"Same cell, new area code: 262-01 LAC 4712 CI 20113 was LAC 4711"}},
      {seconds(20),
       gsm("4711", "20113", "82"),
       {"Same cell, new area code: 262-01 LAC 4711 CI 20113 was LAC 4712"}},
      {seconds(30), gsm("4712", "20113", "82"), {}}}},
};
INSTANTIATE_TEST_SUITE_P(SameCellNewAreaCode, CellWatchRun, testing::ValuesIn(sameCellNewAreaCode), caseName);

// The rule needs no history and can fire in the first cycle. At least three neighbours must report
// a LAC and none may share the serving cell's. Repeats count towards the three but are written
// once: 4800, 4801, 4800 is enough and gives "4800, 4801". Blank LACs do not count, so 4800,
// blank, 4801 stays silent.
const RunCase areaCodeUnlikeNeighbours[] = {
    {"GsmCellAmongThreeOtherLacs",
     {{0,
       gsm("4711", "20113", "82") + neighbours({"4800", "4801", "4800"}),
       {"Area code unlike all neighbours: 262-01 LAC 4711 CI 20113, neighbours report LAC 4800, 4801"}}}},
    {"UmtsCell",
     {{0,
       umts("1000", "1234", "10700") + neighbours({"", "2000", "2001", "2002"}),
       {"Area code unlike all neighbours: 262-01 LAC 1000 CI 1234, neighbours report LAC 2000, 2001, "
        "2002"}}}},
    {"OnlyTwoNeighboursReportALac", {{0, gsm("4711", "20113", "82") + neighbours({"4800", "", "4801"}), {}}}},
    {"OneNeighbourSharesTheLac",
     {{0, gsm("4711", "20113", "82") + neighbours({"4800", "4801", "4711"}), {}}}},
    {"LteCellIsNotLookedAt",
     {{0, lte("4711", "33815299", "6300") + neighbours({"4800", "4801", "4802"}), {}}}},
};
INSTANTIATE_TEST_SUITE_P(AreaCodeUnlikeNeighbours, CellWatchRun, testing::ValuesIn(areaCodeUnlikeNeighbours),
                         caseName);

// The two cells differ in CI, channel and BSIC, so switching between them sets off neither channel
// rule. The neighbours share LAC 4711 to keep the area code rule quiet.
const Deliveries cellA = gsm("4711", "20113", "82");
const Deliveries cellB = gsm("4711", "20114", "83", "6");
const Deliveries fourNeighbours = neighbours({"4711", "4711", "4711", "4711"});
// Has to be fed to empty the list: leaving the neighbours out of a step would keep those of the
// step before.
const Deliveries noNeighbours = neighbours({});

// The alert comes in the third empty cycle in a row on one cell and quotes the highest count seen
// there: 4, then 3, then three times none gives "had 4 neighbours". Another serving cell, or none,
// restarts the run of empty cycles, but the cell keeps its count of 4 and can fire later. A
// neighbour without a LAC also breaks the run.
const RunCase neighbourListVanished[] = {
    {"NoneInThreeCycles",
     {{0, cellA + fourNeighbours, {}},
      {seconds(1), cellA + neighbours({"4711", "4711", "4711"}), {}},
      {seconds(2), cellA + noNeighbours, {}},
      {seconds(3), cellA + noNeighbours, {}},
      {seconds(4),
       cellA + noNeighbours,
       {"Neighbour list vanished: 262-01 LAC 4711 CI 20113 had 4 neighbours, none in 3 cycles"}}}},
    {"EarlierOnlyTwoNeighbours",
     {{0, cellA + neighbours({"4711", "4711"}), {}},
      {seconds(1), cellA + noNeighbours, {}},
      {seconds(2), cellA + noNeighbours, {}},
      {seconds(3), cellA + noNeighbours, {}}}},
    {"ChangeOfServingCellStartsTheCountAgain",
     {{0, cellA + fourNeighbours, {}},
      {seconds(1), cellA + noNeighbours, {}},
      {seconds(2), cellA + noNeighbours, {}},
      {seconds(3), cellB + noNeighbours, {}},
      {seconds(4), cellA + noNeighbours, {}},
      {seconds(5), cellA + noNeighbours, {}},
      {seconds(6),
       cellA + noNeighbours,
       {"Neighbour list vanished: 262-01 LAC 4711 CI 20113 had 4 neighbours, none in 3 cycles"}}}},
    {"CycleWithoutServingCellStartsTheCountAgain",
     {{0, cellA + fourNeighbours, {}},
      {seconds(1), cellA + noNeighbours, {}},
      {seconds(2), cellA + noNeighbours, {}},
      {seconds(3), noService() + noNeighbours, {}},
      {seconds(4), cellA + noNeighbours, {}}}},
    {"NeighbourBackInBetween",
     {{0, cellA + fourNeighbours, {}},
      {seconds(1), cellA + noNeighbours, {}},
      {seconds(2), cellA + noNeighbours, {}},
      {seconds(3), cellA + neighbours({""}), {}},
      {seconds(4), cellA + noNeighbours, {}}}},
    {"StillNoneTenMinutesLater",
     {{0, cellA + fourNeighbours, {}},
      {seconds(1), cellA + noNeighbours, {}},
      {seconds(2), cellA + noNeighbours, {}},
      {seconds(3),
       cellA + noNeighbours,
       {"Neighbour list vanished: 262-01 LAC 4711 CI 20113 had 4 neighbours, none in 3 cycles"}},
      {seconds(4), cellA + noNeighbours, {}},
      {seconds(603),
       cellA + noNeighbours,
       {"Neighbour list vanished: 262-01 LAC 4711 CI 20113 had 4 neighbours, none in 3 cycles"}}}},
};
// In the last case the list stays empty, so the condition holds at 4 s too; only the throttle
// silences it until 603 s, 600 s after the alert at 3 s.
INSTANTIATE_TEST_SUITE_P(NeighbourListVanished, CellWatchRun, testing::ValuesIn(neighbourListVanished),
                         caseName);

// A valid MCC has exactly three digits and lies between 200 and 799, both ends included. The home
// list matters only while the module is registered as "home", and an empty list turns that check
// off. Validity goes first: 901 is both invalid and outside the list, yet gives one line. A blank
// MCC gives no alert, whereas a blank LAC does not prevent one and is written as "?".
const RunCase foreignOrInvalidNetwork[] = {
    {"InvalidMccs",
     {{0,
       gsm("4711", "1", "82", "5", "001"),
       {"Foreign or invalid network: 001-01 LAC 4711 CI 1, MCC 001 is not valid"}},
      {seconds(1),
       gsm("4711", "2", "83", "5", "199"),
       {"Foreign or invalid network: 199-01 LAC 4711 CI 2, MCC 199 is not valid"}},
      {seconds(2),
       gsm("4711", "3", "84", "5", "800"),
       {"Foreign or invalid network: 800-01 LAC 4711 CI 3, MCC 800 is not valid"}},
      {seconds(3),
       gsm("4711", "4", "85", "5", "2620"),
       {"Foreign or invalid network: 2620-01 LAC 4711 CI 4, MCC 2620 is not valid"}},
      {seconds(4),
       gsm("4711", "5", "86", "5", "2a2"),
       {"Foreign or invalid network: 2a2-01 LAC 4711 CI 5, MCC 2a2 is not valid"}}}},
    {"ValidMccsWithoutHomeList",
     {{0, gsm("4711", "1", "82", "5", "200") + registration("home"), {}},
      {seconds(1), gsm("4711", "2", "83", "5", "799"), {}},
      {seconds(2), gsm("4711", "3", "84", "5", ""), {}}}},
    {"BlankLacWrittenAsQuestionMark",
     {{0,
       gsm("", "20113", "82", "5", "001"),
       {"Foreign or invalid network: 001-01 LAC ? CI 20113, MCC 001 is not valid"}}}},
    {"RegisteredHomeOutsideTheHomeList",
     {{0,
       gsm("4711", "20113", "82") + registration("home"),
       {"Foreign or invalid network: 262-01 LAC 4711 CI 20113, MCC 262 is not a home network (263, 264)"}}},
     homeIn263},
    {"RoamingOutsideTheHomeList", {{0, gsm("4711", "20113", "82") + registration("roaming"), {}}}, homeIn263},
    {"RegisteredHomeInTheHomeList",
     {{0, gsm("4711", "20113", "82", "5", "264") + registration("home"), {}}},
     homeIn263},
    {"InvalidAndNotHomeGiveOneLine",
     {{0,
       gsm("4711", "20113", "82", "5", "901") + registration("home"),
       {"Foreign or invalid network: 901-01 LAC 4711 CI 20113, MCC 901 is not valid"}}},
     homeIn263},
};
// Steps within a case use a new CI and channel each time, since repeating a cell would meet the
// throttle and reusing a channel would trigger the rule on new cells.
INSTANTIATE_TEST_SUITE_P(ForeignOrInvalidNetwork, CellWatchRun, testing::ValuesIn(foreignOrInvalidNetwork),
                         caseName);

// The RSRP of the signal group, which counts only while the cell's own is blank. An empty value
// clears it again.
const Deliveries sigRsrp(const std::string& value)
{
    return {{"sig.rsrp_dbm", -1, value}};
}

// Good LTE means an RSRP of -100 dBm or more; -100.5 is already too weak, so fractions must not be
// cut off. The value is remembered from the LTE cycles: -80 survives a following LTE cycle without
// RSRP and appears in the alert. A cycle without service in between forgets it, even though the
// LTE cell had been strong enough.
const RunCase fellBackToGsm[] = {
    {"GoodLteThenGsm",
     {{0, lte("12345", "33815299", "6300", "94", "-95"), {}},
      {seconds(1),
       gsm("4711", "20113", "82"),
       {"Fell back to GSM: 262-01 LAC 4711 CI 20113 on ARFCN 82, LTE RSRP was -95 dBm"}}}},
    {"RsrpOfExactlyMinus100",
     {{0, lte("12345", "33815299", "6300", "94", "-100"), {}},
      {seconds(1),
       gsm("4711", "20113", "82"),
       {"Fell back to GSM: 262-01 LAC 4711 CI 20113 on ARFCN 82, LTE RSRP was -100 dBm"}}}},
    {"WeakLte",
     {{0, lte("12345", "33815299", "6300", "94", "-100.5"), {}},
      {seconds(1), gsm("4711", "20113", "82"), {}}}},
    {"RsrpFromSignalWhenTheCellGivesNone",
     {{0, lte("12345", "33815299", "6300", "94", "") + sigRsrp("-88"), {}},
      {seconds(1),
       gsm("4711", "20113", "82") + sigRsrp(""),
       {"Fell back to GSM: 262-01 LAC 4711 CI 20113 on ARFCN 82, LTE RSRP was -88 dBm"}}}},
    {"LastRsrpOfTheLteCycles",
     {{0, lte("12345", "33815299", "6300", "94", "-80"), {}},
      {seconds(1), lte("12345", "33815299", "6300", "94", ""), {}},
      {seconds(2),
       gsm("4711", "20113", "82"),
       {"Fell back to GSM: 262-01 LAC 4711 CI 20113 on ARFCN 82, LTE RSRP was -80 dBm"}}}},
    {"NoServiceBetweenLteAndGsm",
     {{0, lte("12345", "33815299", "6300"), {}},
      {seconds(1), noService(), {}},
      {seconds(2), gsm("4711", "20113", "82"), {}}}},
    {"LteToUmts",
     {{0, lte("12345", "33815299", "6300"), {}}, {seconds(1), umts("1000", "1234", "10700"), {}}}},
};
// Clearing the signal's RSRP in the GSM step proves that -88 comes from the remembered LTE cycle
// and not from the current snapshot.
INSTANTIATE_TEST_SUITE_P(FellBackToGsm, CellWatchRun, testing::ValuesIn(fellBackToGsm), caseName);

// Six rules fire in the last cycle: cell C2 = (LAC 4712, CI 20113) was on ARFCN 82, CI 20113 was
// last in LAC 4711, ARFCN 90 BSIC 6 carried CI 20999, the neighbours are in other LACs, the
// module registers "home" in 262 and the cycle before was good LTE.
const RunCase severalFirings[] = {
    {"InTheOrderOfTheRules",
     {{0, gsm("4712", "20113", "82") + noNeighbours + registration("roaming"), {}},
      {seconds(10),
       gsm("4711", "20113", "82"),
       {"Same cell, new area code: 262-01 LAC 4711 CI 20113 was LAC 4712"}},
      {seconds(20), gsm("4712", "20999", "90", "6") + neighbours({"4712", "4712", "4712"}), {}},
      {seconds(30), lte("100", "5000", "6300") + noNeighbours, {}},
      {seconds(40),
       gsm("4712", "20113", "90", "6") + neighbours({"4800", "4801", "4802"}) + registration("home"),
       {"Cell on a new channel: 262-01 LAC 4712 CI 20113 was on ARFCN 82, now on 90",
        "Channel with a new cell: 262-01 LAC 4712 CI 20113 on ARFCN 90 BSIC 6, which carried CI 20999",
        "Same cell, new area code: 262-01 LAC 4712 CI 20113 was LAC 4711",
        "Area code unlike all neighbours: 262-01 LAC 4712 CI 20113, neighbours report LAC 4800, 4801, 4802",
        "Foreign or invalid network: 262-01 LAC 4712 CI 20113, MCC 262 is not a home network (263, 264)",
        "Fell back to GSM: 262-01 LAC 4712 CI 20113 on ARFCN 90, LTE RSRP was -90 dBm"}}},
     homeIn263},
};
// Lines come in a fixed rule order, which the vector comparison enforces. The rule on vanished
// neighbours cannot join in, because it needs an empty list while the area code rule needs three
// reports. Starting as "roaming" keeps the home network rule silent until the last step. The area
// code alert at 10 s belongs to the cell in LAC 4711, so it does not throttle the one for LAC
// 4712.
INSTANTIATE_TEST_SUITE_P(SeveralFirings, CellWatchRun, testing::ValuesIn(severalFirings), caseName);

// An alert may repeat once 600 s have passed since the last one given, not since the last one
// suppressed: the attempt one microsecond early does not delay the alert at 600 s. That alert
// starts a new period, so 1199 s is silent, being only 599 s later. In the per-rule case the
// channel changes again at 2 s and 3 s without a line, while the area code rule is still free to
// fire.
const RunCase throttle[] = {
    {"AgainAtExactlySixHundredSeconds",
     {{0,
       gsm("4711", "20113", "82", "5", "001"),
       {"Foreign or invalid network: 001-01 LAC 4711 CI 20113, MCC 001 is not valid"}},
      {seconds(600) - 1, gsm("4711", "20113", "82", "5", "001"), {}},
      {seconds(600),
       gsm("4711", "20113", "82", "5", "001"),
       {"Foreign or invalid network: 001-01 LAC 4711 CI 20113, MCC 001 is not valid"}},
      {seconds(1199), gsm("4711", "20113", "82", "5", "001"), {}}}},
    {"PerCell",
     {{0,
       gsm("4711", "1", "82", "5", "001"),
       {"Foreign or invalid network: 001-01 LAC 4711 CI 1, MCC 001 is not valid"}},
      {seconds(1),
       gsm("4711", "2", "83", "5", "001"),
       {"Foreign or invalid network: 001-01 LAC 4711 CI 2, MCC 001 is not valid"}},
      {seconds(2), gsm("4711", "1", "82", "5", "001"), {}}}},
    {"PerRule",
     {{0, gsm("4711", "20113", "82"), {}},
      {seconds(1),
       gsm("4711", "20113", "90"),
       {"Cell on a new channel: 262-01 LAC 4711 CI 20113 was on ARFCN 82, now on 90"}},
      {seconds(2),
       gsm("4711", "20113", "82") + neighbours({"1", "2", "3"}),
       {"Area code unlike all neighbours: 262-01 LAC 4711 CI 20113, neighbours report LAC 1, 2, 3"}},
      {seconds(3), gsm("4711", "20113", "90") + noNeighbours, {}}}},
};
// Time is measured from the cycle times given in the steps, so these cases cover many minutes
// without waiting.
INSTANTIATE_TEST_SUITE_P(Throttle, CellWatchRun, testing::ValuesIn(throttle), caseName);

// With room for two, a third cell pushes out the one seen longest ago, and seeing a cell again
// renews it. In the order 1, 2, 1, 3 it is cell 2 that goes, so cell 1 still has channel 82 and
// its move to 85 is reported. In the order 1, 2, 3 cell 1 is gone, and on 85 it looks new.
const RunCase capacityBound[] = {
    {"LeastRecentlySeenCellIsForgotten",
     {{0, gsm("4711", "1", "82"), {}},
      {seconds(1), gsm("4711", "2", "83"), {}},
      {seconds(2), gsm("4711", "3", "84"), {}},
      {seconds(3), gsm("4711", "1", "85"), {}}},
     capacityOfTwo},
    {"CellSeenAgainIsKept",
     {{0, gsm("4711", "1", "82"), {}},
      {seconds(1), gsm("4711", "2", "83"), {}},
      {seconds(2), gsm("4711", "1", "82"), {}},
      {seconds(3), gsm("4711", "3", "84"), {}},
      {seconds(4),
       gsm("4711", "1", "85"),
       {"Cell on a new channel: 262-01 LAC 4711 CI 1 was on ARFCN 82, now on 85"}}},
     capacityOfTwo},
    {"ForgottenSignature",
     {{0, gsm("4711", "1", "82"), {}},
      {seconds(1), gsm("4711", "2", "83"), {}},
      {seconds(2), gsm("4711", "3", "84"), {}},
      {seconds(3), gsm("4711", "4", "82"), {}}},
     capacityOfTwo},
    {"ForgottenCellForgetsItsFirings",
     {{0,
       gsm("4711", "1", "82", "5", "001"),
       {"Foreign or invalid network: 001-01 LAC 4711 CI 1, MCC 001 is not valid"}},
      {seconds(1),
       gsm("4711", "2", "83", "5", "001"),
       {"Foreign or invalid network: 001-01 LAC 4711 CI 2, MCC 001 is not valid"}},
      {seconds(2),
       gsm("4711", "3", "84", "5", "001"),
       {"Foreign or invalid network: 001-01 LAC 4711 CI 3, MCC 001 is not valid"}},
      {seconds(3),
       gsm("4711", "1", "82", "5", "001"),
       {"Foreign or invalid network: 001-01 LAC 4711 CI 1, MCC 001 is not valid"}}},
     capacityOfTwo},
};
// Signatures are bounded in the same way: channel 84 pushes out 82, so CI 4 there has nothing to
// be compared with. Throttling goes along with a forgotten cell, which is why CI 1 is reported
// again after only 3 s. Too small a capacity would therefore repeat alerts.
INSTANTIATE_TEST_SUITE_P(CapacityBound, CellWatchRun, testing::ValuesIn(capacityBound), caseName);

TEST(CellWatchAlert, CarriesTheCellAloneAndThePositionOfTheCycle)
{
    CellWatchSnapshot snapshot;
    CellWatch watch({});
    feed(snapshot, gsm("4711", "20113", "82", "5", "001") + fix("52.52", "-13.5"));
    const std::vector<CellWatchAlert> alerts = watch.evaluate(snapshot.cycle(seconds(7)));
    // Stops the test here if it fails, because indexing an empty vector below would be undefined.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].rule, "Foreign or invalid network");
    EXPECT_EQ(alerts[0].cell, "001-01 LAC 4711 CI 20113");
    EXPECT_EQ(alerts[0].details, "001-01 LAC 4711 CI 20113, MCC 001 is not valid");
    // Also has to stop the test, as the position is dereferenced next. Its first number is the
    // latitude, its second the longitude.
    ASSERT_TRUE(alerts[0].position.has_value());
    EXPECT_DOUBLE_EQ(alerts[0].position->first, 52.52);
    EXPECT_DOUBLE_EQ(alerts[0].position->second, -13.5);
}

TEST(CellWatch, NoServingCellGivesNoAlerts)
{
    CellWatchSnapshot snapshot;
    // The blank RAT is appended after the items of gsm() and overrides the one delivered there.
    // The second feed replaces only the RAT, so MCC 001 is still present and would raise an alert
    // if "CDMA" were accepted as a serving cell.
    CellWatch watch({});
    // Every part there but the RAT: no rule looks at the cycle, even with an invalid MCC.
    feed(snapshot, gsm("4711", "20113", "82", "5", "001") + Deliveries{{"cell.rat", -1, ""}});
    EXPECT_TRUE(watch.evaluate(snapshot.cycle(0)).empty());
    feed(snapshot, Deliveries{{"cell.rat", -1, "CDMA"}});
    EXPECT_TRUE(watch.evaluate(snapshot.cycle(1)).empty());
}

} // namespace
