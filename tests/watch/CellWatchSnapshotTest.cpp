/*
 * Feeds named, indexed text items into a CellWatchSnapshot and checks the cycle that cycle()
 * builds from them. The snapshot keeps its items between feeds, so a later feed in a test changes
 * only what it names, and a blank value clears an item. Index -1 marks a scalar, while neighbour
 * items count from 0. The tests cover how the RAT selects serving fields, how neighbours are
 * counted, which items are ignored, which RSRP is preferred and when a position exists.
 */
#include "CellDeliveries.h"

#include "watch/CellWatchSnapshot.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

struct ServingCase {
    const char* rat;
    const char* areaCode;
    const char* code;
};

class ServingByRat : public testing::TestWithParam<ServingCase> {};

// Every area code and code item non-blank, so that only the RAT can choose.
TEST_P(ServingByRat, TakesTheAreaCodeAndCodeOfTheRat)
{
    CellWatchSnapshot snapshot;
    feed(snapshot, {{"cell.rat", -1, GetParam().rat},
                    {"cell.mcc", -1, "262"},
                    {"cell.mnc", -1, "01"},
                    {"cell.lac", -1, "4711"},
                    {"cell.tac", -1, "12345"},
                    {"cell.id", -1, "20113"},
                    {"cell.channel", -1, "82"},
                    {"cell.bsic", -1, "5"},
                    {"cell.pci", -1, "94"}});
    const CellWatchServing serving = snapshot.cycle(0).serving;
    EXPECT_EQ(serving.rat, GetParam().rat);
    EXPECT_EQ(serving.mcc, "262");
    EXPECT_EQ(serving.mnc, "01");
    EXPECT_EQ(serving.areaCode, GetParam().areaCode);
    EXPECT_EQ(serving.cellId, "20113");
    EXPECT_EQ(serving.channel, "82");
    EXPECT_EQ(serving.code, GetParam().code);
}

// GSM and UMTS take the LAC, LTE and NR the TAC. The code is the BSIC for GSM and the PCI for LTE
// and NR. UMTS must stay without a code although both items are filled.
INSTANTIATE_TEST_SUITE_P(Rats, ServingByRat,
                         testing::Values(ServingCase{"GSM", "4711", "5"}, ServingCase{"UMTS", "4711", ""},
                                         ServingCase{"LTE", "12345", "94"},
                                         ServingCase{"NR", "12345", "94"}));

TEST(CellWatchSnapshot, CountsNeighboursWithAnyItemAndListsTheirLacsInIndexOrder)
{
    CellWatchSnapshot snapshot;
    // Neighbour 1 reports nothing, neighbour 2 only an RSRP, neighbour 3 no LAC.
    feed(snapshot, {{"nb.lac", 0, "4800"},
                    {"nb.rat", 0, "GSM"},
                    {"nb.lac", 1, ""},
                    {"nb.rsrp_dbm", 2, "-101"},
                    {"nb.rat", 3, "GSM"},
                    {"nb.lac", 4, "4700"},
                    {"nb.c2", 5, "12"},
                    {"nb.lac", 5, "4800"}});
    CellWatchCycle cycle = snapshot.cycle(0);
    // Indexes 0, 2, 3, 4 and 5 each have a non-blank item, which makes five. Index 1 has only a
    // blank LAC and does not count.
    EXPECT_EQ(cycle.neighbourCount, 5);
    // Blank LACs are left out but repeated ones stay, because the rule on neighbour area codes
    // counts reports and not distinct values.
    EXPECT_EQ(cycle.neighbourLacs, (std::vector<std::string>{"4800", "4700", "4800"}));

    // The module blanks the indexes past its last neighbour: a blanked item clears only itself.
    feed(snapshot, {{"nb.rat", 3, ""}, {"nb.lac", 4, ""}, {"nb.lac", 5, ""}});
    cycle = snapshot.cycle(1);
    // Index 3 loses its RAT and index 4 its LAC, so both drop out. Index 5 still has its C2 and
    // counts with 0 and 2, though it no longer adds a LAC.
    EXPECT_EQ(cycle.neighbourCount, 3);
    EXPECT_EQ(cycle.neighbourLacs, (std::vector<std::string>{"4800"}));
}

TEST(CellWatchSnapshot, TurnsAwayItemsItDoesNotRead)
{
    CellWatchSnapshot snapshot;
    feed(snapshot, gsm("4711", "20113", "82"));
    // Names must match in full and the index must suit the kind of item. Neighbour indexes end at
    // kMaxNeighbours - 1, so kMaxNeighbours itself is refused. The short, empty and prefix-only
    // names check that matching copes with text that ends early.
    const Deliveries others = {
        {"cell.rat", 0, "LTE"}, // a scalar only at index -1
        {"cell.rats", -1, "LTE"},
        {"cellular.rat", -1, "LTE"},
        {"cell.", -1, "x"},
        {"nb.lac", CellWatchSnapshot::kMaxNeighbours, "1"},
        {"nb.lac", -1, "1"},
        {"nb.lac2", 0, "1"},
        {"nb.", 0, "1"},
        {"reg.cs", 0, "home"},
        {"sig.csq_dbm", -1, "-71"},
        {"gps.alt_m", -1, "30"},
        {"c", -1, "x"},
        {"", -1, "x"},
        {"MM_STATE", -1, "3"},
    };
    feed(snapshot, others);
    const CellWatchCycle cycle = snapshot.cycle(0);
    // Still the value from the first feed: a refused item must not overwrite an accepted one.
    EXPECT_EQ(cycle.serving.rat, "GSM");
    EXPECT_EQ(cycle.neighbourCount, 0);
    EXPECT_EQ(cycle.registration.cs, "");
}

TEST(CellWatchSnapshot, TakesRegistrationAndRsrpFromTheCellBeforeTheSignal)
{
    CellWatchSnapshot snapshot;
    feed(snapshot, {{"reg.cs", -1, "home"},
                    {"reg.ps", -1, "roaming"},
                    {"reg.eps", -1, "searching"},
                    {"sig.rsrp_dbm", -1, "-97"},
                    {"cell.rsrp_dbm", -1, "-95"}});
    CellWatchCycle cycle = snapshot.cycle(0);
    EXPECT_EQ(cycle.registration.cs, "home");
    EXPECT_EQ(cycle.registration.ps, "roaming");
    EXPECT_EQ(cycle.registration.eps, "searching");
    EXPECT_EQ(cycle.rsrpDbm, "-95");
    // Blanking the cell's RSRP brings back the signal's -97 without a new delivery, so both values
    // have to be held separately and the choice made when the cycle is built.
    feed(snapshot, {{"cell.rsrp_dbm", -1, ""}});
    EXPECT_EQ(snapshot.cycle(1).rsrpDbm, "-97");
}

struct PositionCase {
    const char* name;
    const char* fix;
    const char* latitude;
    const char* longitude;
    // Latitude first, then longitude; nullopt where no position may be given.
    std::optional<std::pair<double, double>> position;
};

class SnapshotPosition : public testing::TestWithParam<PositionCase> {};

TEST_P(SnapshotPosition, OnlyWithAFixAndTwoNumbers)
{
    CellWatchSnapshot snapshot;
    feed(snapshot, {{"gps.fix", -1, GetParam().fix},
                    {"gps.lat", -1, GetParam().latitude},
                    {"gps.lon", -1, GetParam().longitude}});
    // Exact comparison of doubles works here because the expected literals and the parsed texts
    // are the same decimal numbers.
    EXPECT_EQ(snapshot.cycle(0).position, GetParam().position);
}

// The whole text has to be a finite number: "13.4x" is refused despite its valid start, and "nan"
// although number parsers commonly accept it. One bad coordinate drops the whole position, so half
// a position is never reported.
INSTANTIATE_TEST_SUITE_P(
    Fixes, SnapshotPosition,
    testing::Values(PositionCase{"ThreeD", "3D", "52.5162723", "13.3777222",
                                 std::pair{52.5162723, 13.3777222}},
                    PositionCase{"TwoD", "2D", "-33.9", "-70", std::pair{-33.9, -70.0}},
                    PositionCase{"NoFix", "no fix", "52.5", "13.4", std::nullopt},
                    PositionCase{"BlankFix", "", "52.5", "13.4", std::nullopt},
                    PositionCase{"BlankLatitude", "3D", "", "13.4", std::nullopt},
                    PositionCase{"TextAfterTheNumber", "3D", "52.5", "13.4x", std::nullopt},
                    PositionCase{"NotANumber", "3D", "nan", "13.4", std::nullopt}),
    [](const testing::TestParamInfo<PositionCase>& info) { return std::string(info.param.name); });

} // namespace
