/*
 * Feeds raw modem answers to the item builder and checks the items it delivers to the channel. A
 * test fills a ModemCycle, passes it to cycleItems and turns the result into a map by id and
 * index, on which the vocabulary and the values are checked. A value that is not known is expected
 * as an empty item and not as a missing one, so that an older value gets overwritten. The builder
 * remembers how many neighbours it delivered last, so the order of calls on one builder matters.
 */
#include "modem/ModemItemBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Final = ModemAnswer::Final;

// The 32 ids that must come in each cycle, whatever the dialect. An id added to the builder has to
// be added here too, or the size check in expectCycleVocabulary fails.
const std::vector<std::string> cycleScalarIds = {
    "net.operator",  "net.act",       "reg.cs",        "reg.ps",       "reg.eps",     "sig.csq_dbm",
    "sig.ber",       "sig.rxlev_dbm", "sig.rscp_dbm",  "sig.ecno_db",  "sig.rsrq_db", "sig.rsrp_dbm",
    "cell.rat",      "cell.state",    "cell.mcc",      "cell.mnc",     "cell.lac",    "cell.tac",
    "cell.id",       "cell.channel",  "cell.band",     "cell.bsic",    "cell.pci",    "cell.rxlev_dbm",
    "cell.rsrp_dbm", "cell.rsrq_db",  "cell.rssi_dbm", "cell.sinr_db", "cell.c1",     "cell.c2",
    "cell.ta",       "cell.rxqual",
};
// These 11 ids are delivered once for each neighbour index.
const std::vector<std::string> neighbourIds = {
    "nb.rat",       "nb.channel",  "nb.bsic",    "nb.pci", "nb.lac", "nb.id",
    "nb.rxlev_dbm", "nb.rsrp_dbm", "nb.rsrq_db", "nb.c1",  "nb.c2",
};
const std::vector<std::string> identityIds = {"modem.maker", "modem.model", "modem.revision", "modem.imei",
                                              "modem.dialect"};

// An answer ended by OK carries no error code, hence the -1.
ModemAnswer ok(std::vector<std::string> lines)
{
    return {std::move(lines), Final::Ok, -1};
}

// A failed answer has no lines. The code matters for CME and CMS errors; a plain error or a
// time-out leaves it at -1.
ModemAnswer failed(Final final, int code = -1)
{
    return {{}, final, code};
}

// The delivered items by (id, index); a second delivery of the same pair fails the test.
using Delivered = std::map<std::pair<std::string, int>, std::string>;

// A duplicate is reported without ending the test, and the first value is kept. Tests that drop
// the returned map still get this check.
Delivered byId(const std::vector<ModemItem>& items)
{
    Delivered delivered;
    for (const ModemItem& item : items) {
        if (!delivered.emplace(std::make_pair(item.id, item.index), item.value).second)
            ADD_FAILURE() << item.id << "[" << item.index << "] delivered twice";
    }
    return delivered;
}

// The neighbour items are vectors; every other item is addressed as the pages address an item
// that is no vector, whatever index a call names.
std::optional<std::string> valueOf(const Delivered& delivered, const std::string& id, int index = 0)
{
    // The index is ignored for scalars, which lets expectValues use its default of 0 for them.
    const bool vector = id.starts_with("nb.");
    const auto found = delivered.find({id, vector ? index : ModemItem::kScalarIndex});
    // No value means that the item was not delivered, which is different from an item delivered
    // with an empty text.
    if (found == delivered.end())
        return std::nullopt;
    return found->second;
}

// Every scalar of the cycle exactly once and nb.* at indexes 0 .. neighbours - 1 only.
void expectCycleVocabulary(const Delivered& delivered, int neighbours)
{
    for (const std::string& id : cycleScalarIds)
        EXPECT_TRUE(valueOf(delivered, id).has_value()) << id << " missing";
    for (const std::string& id : neighbourIds) {
        for (int index = 0; index < neighbours; ++index)
            EXPECT_TRUE(valueOf(delivered, id, index).has_value()) << id << "[" << index << "] missing";
        // The index just past the last neighbour must be absent, not blank.
        EXPECT_FALSE(valueOf(delivered, id, neighbours).has_value()) << id << "[" << neighbours << "] extra";
    }
    // Catches ids and indexes that the loops above do not ask for: with three neighbours there
    // must be 32 + 11 * 3 = 65 items.
    EXPECT_EQ(delivered.size(),
              cycleScalarIds.size() + neighbourIds.size() * static_cast<std::size_t>(neighbours));
}

void expectValues(const Delivered& delivered,
                  const std::vector<std::pair<std::string, std::string>>& expected, int index = 0)
{
    // An item that was not delivered fails here even when the expected text is empty, since a
    // missing optional is not equal to "".
    for (const auto& [id, value] : expected)
        EXPECT_EQ(valueOf(delivered, id, index), value) << id << "[" << index << "]";
}

// Cell id and area code are hexadecimal without a prefix: 243800E is 37978126 and 3AC9 is 15049.
// RSRP, RSRQ and RSSI follow as -86, -13 and -52, and "-" stands for a value not given.
const std::string quectelLteServing =
    "+QENG: \"servingcell\",\"NOCONN\",\"LTE\",\"FDD\",222,88,243800E,20,3350,7,5,5,3AC9,-86,-13,-52,15,-";
// DC51 and B919 are the hexadecimal area 56401 and cell 47385. The band field after channel 50 is
// "-", so the expected EGSM900 has to be worked out from the channel number.
const std::string quectelGsmServing =
    "+QENG: "
    "\"servingcell\",\"NOCONN\",\"GSM\",250,99,DC51,B919,26,50,-,-73,255,255,0,38,38,1,-,-,-,-,-,-,-,-,-,"
    "\"-\"";

ModemCycle quectelLteCycle()
{
    ModemCycle cycle;
    cycle.dialect = ModemDialect::Quectel;
    cycle.cops = ok({"+COPS: 0,2,\"22288\",7"});
    // The 2 is the reporting mode and the 1 after it the registration state. No area is given
    // here, so this answer cannot supply a LAC.
    cycle.creg = ok({"+CREG: 2,1"});
    cycle.cgreg = ok({"+CGREG: 2,1"});
    cycle.cereg = ok({"+CEREG: 2,1,\"3AC9\",\"243800E\",7"});
    // The level is -113 + 2 * 24 = -65 dBm; 99 means that the bit error rate is not known.
    cycle.csq = ok({"+CSQ: 24,99"});
    // Indexes again: RSRQ is -20 + 14 / 2 = -13 dB and RSRP is -141 + 55 = -86 dBm. The 99 and 255
    // fields are unknown and leave their items blank.
    cycle.cesq = ok({"+CESQ: 99,99,255,255,14,55"});
    cycle.qengServing = ok({quectelLteServing});
    // The order of the lines gives the indexes 0 to 2. LTE neighbour lines put RSRQ before RSRP,
    // the other way round from the serving cell line, so -12 is the RSRQ and -92 the RSRP.
    cycle.qengNeighbour = ok({
        "+QENG: \"neighbourcell intra\",\"LTE\",3350,21,-12,-92,-63,5,30,4,6,2,28",
        "+QENG: \"neighbourcell inter\",\"LTE\",1300,310,-15,-101,-70,0,12,2,2,22",
        "+QENG: \"neighbourcell\",\"GSM\",50,1,4,2,255,0,26,-85,20",
    });
    return cycle;
}

ModemCycle quectelGsmCycle()
{
    ModemCycle cycle;
    cycle.dialect = ModemDialect::Quectel;
    cycle.cops = ok({"+COPS: 0,2,\"25099\",3"});
    cycle.creg = ok({"+CREG: 2,1,\"DC51\",\"B919\",3"});
    cycle.cgreg = ok({"+CGREG: 2,1,\"DC51\",\"B919\",3"});
    cycle.cereg = ok({"+CEREG: 2,0"});
    cycle.csq = ok({"+CSQ: 19,0"});
    // The first field is the GSM level as an index: 38 - 111 = -73 dBm, the same level as in the
    // serving cell line.
    cycle.cesq = ok({"+CESQ: 38,0,255,255,255,255"});
    cycle.qengServing = ok({quectelGsmServing});
    // In GSM mode a neighbour line carries network, area and cell id before BSIC and channel,
    // unlike the GSM neighbour seen from LTE. B91A is cell 47386.
    cycle.qengNeighbour = ok({"+QENG: \"neighbourcell\",\"GSM\",250,99,DC51,B91A,21,55,-81,30,30,0,0"});
    return cycle;
}

TEST(ModemItemBuilderTest, quectelLteCycleDeliversEveryItemOnce)
{
    ModemItemBuilder builder;
    const Delivered delivered = byId(builder.cycleItems(quectelLteCycle()));

    expectCycleVocabulary(delivered, 3);
    // The LAC is blank and the TAC set, because an LTE cell has a tracking area. NOCONN is shown
    // as idle, and band 7 as B7.
    expectValues(delivered, {
                                {"net.operator", "22288"}, {"net.act", "LTE"},       {"reg.cs", "home"},
                                {"reg.ps", "home"},        {"reg.eps", "home"},      {"sig.csq_dbm", "-65"},
                                {"sig.ber", ""},           {"sig.rxlev_dbm", ""},    {"sig.rscp_dbm", ""},
                                {"sig.ecno_db", ""},       {"sig.rsrq_db", "-13"},   {"sig.rsrp_dbm", "-86"},
                                {"cell.rat", "LTE"},       {"cell.state", "idle"},   {"cell.mcc", "222"},
                                {"cell.mnc", "88"},        {"cell.lac", ""},         {"cell.tac", "15049"},
                                {"cell.id", "37978126"},   {"cell.channel", "3350"}, {"cell.band", "B7"},
                                {"cell.bsic", ""},         {"cell.pci", "20"},       {"cell.rxlev_dbm", ""},
                                {"cell.rsrp_dbm", "-86"},  {"cell.rsrq_db", "-13"},  {"cell.rssi_dbm", "-52"},
                                {"cell.sinr_db", "15"},    {"cell.c1", ""},          {"cell.c2", ""},
                                {"cell.ta", ""},           {"cell.rxqual", ""},
                            });
    // An LTE neighbour still delivers the GSM ids, as empty items; the GSM neighbour at index 2
    // does the same with the LTE ids.
    expectValues(delivered,
                 {{"nb.rat", "LTE"},
                  {"nb.channel", "3350"},
                  {"nb.pci", "21"},
                  {"nb.rsrp_dbm", "-92"},
                  {"nb.rsrq_db", "-12"},
                  {"nb.bsic", ""},
                  {"nb.rxlev_dbm", ""}},
                 0);
    expectValues(delivered, {{"nb.rat", "LTE"}, {"nb.channel", "1300"}, {"nb.pci", "310"}}, 1);
    expectValues(delivered,
                 {{"nb.rat", "GSM"},
                  {"nb.channel", "50"},
                  {"nb.bsic", "26"},
                  {"nb.rxlev_dbm", "-85"},
                  {"nb.pci", ""},
                  {"nb.rsrp_dbm", ""}},
                 2);
}

TEST(ModemItemBuilderTest, handOverFromGsmToLteBlanksTheGsmOnlyItems)
{
    // One builder sees both cycles, as it would when the phone moves from one network to the
    // other.
    ModemItemBuilder builder;
    const Delivered gsm = byId(builder.cycleItems(quectelGsmCycle()));
    expectCycleVocabulary(gsm, 1);
    // Access technology 3 is shown in detail as EGPRS in net.act, while cell.rat names the family,
    // GSM.
    expectValues(gsm, {{"net.act", "EGPRS"},
                       {"cell.rat", "GSM"},
                       {"cell.lac", "56401"},
                       {"cell.id", "47385"},
                       {"cell.band", "EGSM900"},
                       {"cell.bsic", "26"},
                       {"cell.rxlev_dbm", "-73"},
                       {"cell.c1", "38"},
                       {"cell.c2", "38"},
                       {"cell.ta", ""},
                       {"cell.rxqual", ""},
                       {"sig.rxlev_dbm", "-73"},
                       {"sig.csq_dbm", "-75"},
                       {"sig.ber", "0"}});
    expectValues(gsm, {{"nb.rat", "GSM"}, {"nb.lac", "56401"}, {"nb.id", "47386"}, {"nb.c1", "30"}}, 0);

    const Delivered lte = byId(builder.cycleItems(quectelLteCycle()));
    expectCycleVocabulary(lte, 3);
    // The C1 of 38 and the LAC of 56401 from the cycle before must be overwritten with empty
    // texts, or they would stand beside the LTE values.
    expectValues(lte, {{"cell.rat", "LTE"},
                       {"cell.c1", ""},
                       {"cell.c2", ""},
                       {"cell.lac", ""},
                       {"cell.bsic", ""},
                       {"cell.rxlev_dbm", ""},
                       {"cell.band", "B7"},
                       {"cell.tac", "15049"},
                       {"sig.rxlev_dbm", ""}});
    // Index 0 held a GSM neighbour with an area and a cell id before; the LTE neighbour now in its
    // place has neither.
    expectValues(lte, {{"nb.lac", ""}, {"nb.id", ""}, {"nb.c1", ""}}, 0);
}

TEST(ModemItemBuilderTest, neighbourIndexesPastTheLastAreBlankedOnce)
{
    ModemItemBuilder builder;
    // Run for its effect on the builder, which now remembers three neighbours.
    byId(builder.cycleItems(quectelLteCycle()));

    ModemCycle fewer = quectelLteCycle();
    fewer.qengNeighbour = ok({"+QENG: \"neighbourcell inter\",\"LTE\",1300,310,-15,-101,-70,0,12,2,2,22"});
    const Delivered shrunk = byId(builder.cycleItems(fewer));
    // One neighbour is left, but indexes 1 and 2 are delivered once more as blanks to clear what
    // they showed.
    expectCycleVocabulary(shrunk, 3);
    expectValues(shrunk, {{"nb.rat", "LTE"}, {"nb.channel", "1300"}}, 0);
    for (int index : {1, 2}) {
        for (const std::string& id : neighbourIds)
            EXPECT_EQ(valueOf(shrunk, id, index), "") << id << "[" << index << "]";
    }

    // The same answer again: the remembered count is now one, so indexes 1 and 2 are no longer
    // delivered.
    expectCycleVocabulary(byId(builder.cycleItems(fewer)), 1);

    ModemCycle none = quectelLteCycle();
    none.qengNeighbour = ok({});
    const Delivered empty = byId(builder.cycleItems(none));
    // Without a neighbour, index 0 is still delivered, with empty values.
    expectCycleVocabulary(empty, 1);
    EXPECT_EQ(valueOf(empty, "nb.rat", 0), "");
}

TEST(ModemItemBuilderTest, errorsAndTimeOutsBlankTheItemsTheyServe)
{
    ModemItemBuilder builder;
    byId(builder.cycleItems(quectelLteCycle()));

    ModemCycle cycle = quectelLteCycle();
    // The different ways to fail are spread over the commands, since each must have the same
    // effect: the items served by that answer become empty.
    cycle.cops = failed(Final::Timeout);
    cycle.creg = failed(Final::Error);
    cycle.cereg = failed(Final::CmeError, 30);
    cycle.csq = failed(Final::CmsError, 500);
    cycle.cesq = failed(Final::CmeError, 4);
    cycle.qengNeighbour = failed(Final::Timeout);
    const Delivered delivered = byId(builder.cycleItems(cycle));

    expectCycleVocabulary(delivered, 3);
    // Answers fail independently. +CGREG still gives reg.ps, and the serving cell line still gives
    // cell.rsrp_dbm, while sig.rsrp_dbm is blank because it comes from the failed +CESQ.
    expectValues(delivered, {{"net.operator", ""},
                             {"net.act", ""},
                             {"reg.cs", ""},
                             {"reg.ps", "home"},
                             {"reg.eps", ""},
                             {"sig.csq_dbm", ""},
                             {"sig.rsrp_dbm", ""},
                             {"sig.rsrq_db", ""},
                             {"cell.rat", "LTE"},
                             {"cell.tac", "15049"},
                             {"cell.rsrp_dbm", "-86"}});
    // A failed neighbour answer clears the three indexes filled by the cycle before.
    for (int index = 0; index < 3; ++index)
        EXPECT_EQ(valueOf(delivered, "nb.rat", index), "") << index;

    // A failed engineering answer leaves the serving cell to +COPS, which failed too.
    cycle.qengServing = failed(Final::Error);
    const Delivered noServing = byId(builder.cycleItems(cycle));
    // The remaining +CGREG answer has a state but no area, so it cannot fill a LAC or cell id
    // either.
    for (const std::string& id : cycleScalarIds) {
        if (id.starts_with("cell.")) {
            EXPECT_EQ(valueOf(noServing, id), "") << id;
        }
    }
}

// The answers of one cycle and the items expected from them. Without an engineering answer the
// serving cell has to be pieced together from the other three and the +CREG set in the loop.
struct FallBackCase {
    const char* name;
    ModemDialect dialect;
    ModemAnswer cops;
    ModemAnswer cgreg;
    ModemAnswer cereg;
    std::optional<ModemAnswer> engineering; // AT+QENG="servingcell" or AT+CPSI? by the dialect
    std::vector<std::pair<std::string, std::string>> expected;
};

TEST(ModemItemBuilderTest, servingCellFallsBackToCopsAndTheRegistrationAnswers)
{
    // Its area DC52 (56402) and cell B91A (47386) differ from those of the other registration
    // answers, so the expected number shows which answer was used.
    const ModemAnswer cgregWithArea = ok({"+CGREG: 2,1,\"DC52\",\"B91A\",2"});
    // Not registered and without an area, so the serving cell has to go on to +CREG.
    const ModemAnswer cgregBare = ok({"+CGREG: 2,0"});
    const ModemAnswer cereg = ok({"+CEREG: 2,1,\"3AC9\",\"243800E\",7"});
    const ModemAnswer copsLte = ok({"+COPS: 0,2,\"26201\",7"});
    // The access technology from +COPS picks the source: LTE and NR take +CEREG, the others +CGREG
    // and then +CREG. LTE does not fall back to a 2G/3G area when +CEREG fails. An operator given
    // as a long name yields no MCC or MNC. A full engineering answer outranks +COPS, as in the
    // last case, where MCC 460 replaces 262 and 0x182d becomes LAC 6189; one with only a state
    // keeps that state and leaves the rest to the fallback.
    const FallBackCase cases[] = {
        {"LTE takes +CEREG",
         ModemDialect::Generic,
         copsLte,
         cgregWithArea,
         cereg,
         std::nullopt,
         {{"cell.rat", "LTE"},
          {"cell.mcc", "262"},
          {"cell.mnc", "01"},
          {"cell.tac", "15049"},
          {"cell.id", "37978126"},
          {"cell.lac", ""},
          {"cell.state", ""},
          {"cell.channel", ""}}},
        {"NR takes +CEREG",
         ModemDialect::Generic,
         ok({"+COPS: 0,2,\"26201\",11"}),
         cgregWithArea,
         cereg,
         std::nullopt,
         {{"cell.rat", "NR"}, {"cell.tac", "15049"}, {"cell.lac", ""}}},
        {"UMTS takes +CGREG",
         ModemDialect::Generic,
         ok({"+COPS: 0,2,\"26201\",6"}),
         cgregWithArea,
         cereg,
         std::nullopt,
         {{"cell.rat", "UMTS"}, {"cell.lac", "56402"}, {"cell.id", "47386"}, {"cell.tac", ""}}},
        {"+CGREG without area takes +CREG",
         ModemDialect::Generic,
         ok({"+COPS: 0,2,\"26201\",0"}),
         cgregBare,
         cereg,
         std::nullopt,
         {{"cell.rat", "GSM"}, {"cell.lac", "56401"}, {"cell.id", "47385"}}},
        {"failed +CGREG takes +CREG",
         ModemDialect::Generic,
         ok({"+COPS: 0,2,\"26201\",3"}),
         failed(Final::CmeError, 4),
         cereg,
         std::nullopt,
         {{"cell.rat", "GSM"}, {"cell.lac", "56401"}}},
        {"LTE with failed +CEREG stays blank",
         ModemDialect::Generic,
         copsLte,
         cgregWithArea,
         failed(Final::Error),
         std::nullopt,
         {{"cell.rat", "LTE"}, {"cell.tac", ""}, {"cell.lac", ""}, {"cell.id", ""}}},
        {"no AcT, no operator",
         ModemDialect::Generic,
         ok({"+COPS: 0"}),
         cgregWithArea,
         cereg,
         std::nullopt,
         {{"cell.rat", ""}, {"cell.mcc", ""}, {"cell.mnc", ""}, {"cell.lac", "56402"}, {"net.operator", ""}}},
        {"long name gives no MCC",
         ModemDialect::Generic,
         ok({"+COPS: 0,0,\"Telekom.de\",7"}),
         cgregWithArea,
         cereg,
         std::nullopt,
         {{"net.operator", "Telekom.de"}, {"cell.mcc", ""}, {"cell.tac", "15049"}}},
        {"Quectel SEARCH keeps its state",
         ModemDialect::Quectel,
         copsLte,
         cgregWithArea,
         cereg,
         ok({"+QENG: \"servingcell\",\"SEARCH\""}),
         {{"cell.state", "searching"}, {"cell.rat", "LTE"}, {"cell.tac", "15049"}, {"cell.pci", ""}}},
        {"Quectel error",
         ModemDialect::Quectel,
         copsLte,
         cgregWithArea,
         cereg,
         failed(Final::CmeError, 100),
         {{"cell.state", ""}, {"cell.rat", "LTE"}, {"cell.mcc", "262"}, {"cell.id", "37978126"}}},
        {"SIMCOM NO SERVICE keeps its opmode",
         ModemDialect::Simcom,
         copsLte,
         cgregWithArea,
         cereg,
         ok({"+CPSI: NO SERVICE,Online"}),
         {{"cell.state", "online"}, {"cell.rat", "LTE"}, {"cell.tac", "15049"}}},
        {"engineering answer wins",
         ModemDialect::Simcom,
         copsLte,
         cgregWithArea,
         cereg,
         ok({"+CPSI: GSM,Online,460-00,0x182d,12401,27 EGSM 900,-64,2110,42-42"}),
         {{"cell.rat", "GSM"},
          {"cell.mcc", "460"},
          {"cell.mnc", "00"},
          {"cell.lac", "6189"},
          {"cell.id", "12401"},
          {"cell.tac", ""},
          {"cell.band", "EGSM900"},
          {"cell.c2", "42"}}},
    };
    for (const FallBackCase& c : cases) {
        SCOPED_TRACE(c.name);
        ModemCycle cycle;
        cycle.dialect = c.dialect;
        cycle.cops = c.cops;
        // The same for each case. A LAC of 56401 with cell 47385 in the expected items therefore
        // means that +CREG was used.
        cycle.creg = ok({"+CREG: 2,1,\"DC51\",\"B919\",0"});
        cycle.cgreg = c.cgreg;
        cycle.cereg = c.cereg;
        // Each dialect reads its own engineering answer; for the generic one neither field is set.
        if (c.dialect == ModemDialect::Quectel)
            cycle.qengServing = c.engineering;
        else if (c.dialect == ModemDialect::Simcom)
            cycle.cpsi = c.engineering;
        // A fresh builder for each case, so no neighbours are remembered and one blank index is
        // expected.
        ModemItemBuilder builder;
        const Delivered delivered = byId(builder.cycleItems(cycle));
        expectCycleVocabulary(delivered, 1);
        expectValues(delivered, c.expected);
    }
}

TEST(ModemItemBuilderTest, registrationUrcTakesThePlaceOfItsPolledAnswer)
{
    ModemCycle cycle;
    cycle.cops = ok({"+COPS: 0,2,\"26201\",0"});
    cycle.creg = ok({"+CREG: 2,1,\"DC51\",\"B919\",0"});
    // An unsolicited line has no reporting mode in front, so its first number is the state: 5 is
    // roaming. 00C3 is LAC 195 and 1A2B is cell 6699, in place of the polled 56401.
    cycle.cregUrc = "+CREG: 5,\"00C3\",\"1A2B\",0";
    cycle.cgreg = failed(Final::Timeout);
    cycle.cereg = ok({"+CEREG: 2,1,\"3AC9\",\"243800E\",7"});
    // A line with nothing but the state is enough to replace the polled "home" with "searching".
    cycle.ceregUrc = "+CEREG: 2";

    ModemItemBuilder builder;
    const Delivered delivered = byId(builder.cycleItems(cycle));
    expectValues(delivered, {{"reg.cs", "roaming"},
                             {"reg.ps", ""},
                             {"reg.eps", "searching"},
                             {"cell.lac", "195"},
                             {"cell.id", "6699"}});

    // The unsolicited line also stands in for a polled answer that timed out. With an area in it,
    // +CGREG goes before +CREG again, and the LAC changes from 195 to 196.
    cycle.cgregUrc = "+CGREG: 1,\"00C4\",\"1A2C\",2";
    const Delivered withPs = byId(builder.cycleItems(cycle));
    expectValues(withPs, {{"reg.ps", "home"}, {"cell.lac", "196"}, {"cell.id", "6700"}});
}

TEST(ModemItemBuilderTest, statAndAccessTechnologyTexts)
{
    // The position is the state code. Codes 6 to 10 are known but not told apart, and 11 is past
    // the last known one and gives an empty text.
    const std::vector<std::string> stats = {"not registered", "home",    "searching", "denied",
                                            "unknown",        "roaming", "other",     "other",
                                            "other",          "other",   "other",     ""};
    // The position is the access technology code, with the text for net.act first and the family
    // for cell.rat second: code 13 gives EN-DC and LTE. Code 14 is unknown and leaves both empty.
    const std::vector<std::pair<std::string, std::string>> acts = {
        {"GSM", "GSM"},        {"GSM compact", "GSM"}, {"UMTS", "UMTS"},   {"EGPRS", "GSM"},
        {"HSDPA", "UMTS"},     {"HSUPA", "UMTS"},      {"HSPA", "UMTS"},   {"LTE", "LTE"},
        {"EC-GSM-IoT", "GSM"}, {"NB-IoT", "LTE"},      {"LTE-5GC", "LTE"}, {"NR", "NR"},
        {"NG-RAN", "NR"},      {"EN-DC", "LTE"},       {"", ""},
    };
    ModemItemBuilder builder;
    // The tables differ in length, 12 and 15 entries, so the loop runs to the longer one and each
    // is checked only within its own size.
    for (std::size_t code = 0; code < std::max(stats.size(), acts.size()); ++code) {
        const std::string n = std::to_string(code);
        ModemCycle cycle;
        cycle.cops = ok({"+COPS: 0,2,\"26201\"," + n});
        cycle.creg = ok({"+CREG: 2," + n});
        cycle.cgreg = ok({"+CGREG: 2," + n});
        // The state comes as an unsolicited line here and as a polled answer for the other two, so
        // both forms go through the same table.
        cycle.ceregUrc = "+CEREG: " + n;
        const Delivered delivered = byId(builder.cycleItems(cycle));
        if (code < stats.size()) {
            expectValues(delivered,
                         {{"reg.cs", stats[code]}, {"reg.ps", stats[code]}, {"reg.eps", stats[code]}});
        }
        if (code < acts.size()) {
            expectValues(delivered, {{"net.act", acts[code].first}, {"cell.rat", acts[code].second}});
        }
    }
}

TEST(ModemItemBuilderTest, simcomTenthsAndIndexLevelsAreWrittenShortest)
{
    ModemCycle cycle;
    cycle.dialect = ModemDialect::Simcom;
    // +CPSI gives these levels in tenths: -94 is -9.4 dB, -850 is -85 dBm without a trailing ".0",
    // and -545 is -54.5 dBm. The area is hexadecimal, 0x6061 = 24673.
    cycle.cpsi = ok({"+CPSI: LTE,Online,440-52,0x6061,33815299,94,EUTRAN-BAND18,5900,3,3,-94,-850,-545,18"});
    // The indexes step by half a decibel for Ec/No and RSRQ: 32 gives -24.5 + 16 = -8.5 and 25
    // gives -20 + 12.5 = -7.5. RSRP is -141 + 47 = -94, independent of the -85 from +CPSI.
    cycle.cesq = ok({"+CESQ: 99,99,255,32,25,47"});
    ModemItemBuilder builder;
    const Delivered delivered = byId(builder.cycleItems(cycle));
    expectValues(delivered, {{"cell.rsrq_db", "-9.4"},
                             {"cell.rsrp_dbm", "-85"},
                             {"cell.rssi_dbm", "-54.5"},
                             {"cell.band", "B18"},
                             {"cell.tac", "24673"},
                             {"cell.state", "online"},
                             {"sig.ecno_db", "-8.5"},
                             {"sig.rsrq_db", "-7.5"},
                             {"sig.rsrp_dbm", "-94"}});
}

TEST(ModemItemBuilderTest, cengGivesServingCellWithoutStateAndNeighboursAtTheirIndex)
{
    ModemCycle cycle;
    cycle.dialect = ModemDialect::Simcom;
    // The first line is the mode and describes no cell. Number 0 is the serving cell, and number n
    // the neighbour at index n - 1. The level 52 is an index, 52 - 111 = -59 dBm, and 5b1d and
    // 6f37 are cell 23325 and LAC 28471.
    cycle.ceng = ok({
        "+CENG: 1,1",
        "+CENG: 0,\"1021,52,00,262,01,37,5b1d,05,00,6f37,3\"",
        "+CENG: 1,\"1017,33,13,5b1e,262,01,6f37\"",
        "+CENG: 3,\"20,17,61,262,01,6f38\"",
    });
    ModemItemBuilder builder;
    const Delivered delivered = byId(builder.cycleItems(cycle));
    // Two neighbours are reported, but their numbers 1 and 3 span the indexes 0 to 2.
    expectCycleVocabulary(delivered, 3);
    expectValues(delivered, {{"cell.rat", "GSM"},
                             {"cell.state", ""},
                             {"cell.mcc", "262"},
                             {"cell.mnc", "01"},
                             {"cell.lac", "28471"},
                             {"cell.id", "23325"},
                             {"cell.channel", "1021"},
                             {"cell.band", "EGSM900"},
                             {"cell.bsic", "37"},
                             {"cell.rxlev_dbm", "-59"},
                             {"cell.ta", "3"},
                             {"cell.rxqual", "0"},
                             {"cell.c1", ""}});
    expectValues(delivered, {{"nb.rat", "GSM"}, {"nb.id", "23326"}, {"nb.rxlev_dbm", "-78"}}, 0);
    // Number 2 is missing from the answer. Its index is delivered blank and not closed up, so
    // neighbour 3 stays at index 2.
    expectValues(delivered, {{"nb.rat", ""}, {"nb.channel", ""}}, 1);
    // This line has six fields instead of seven: the cell id is left out, which moves the BSIC 61
    // to the third place and the LAC 6f38 (28472) to the last.
    expectValues(delivered, {{"nb.rat", "GSM"}, {"nb.id", ""}, {"nb.lac", "28472"}, {"nb.bsic", "61"}}, 2);
}

TEST(ModemItemBuilderTest, identityItemsFromTheStartUpAnswers)
{
    const ModemAnswer maker = ok({"RDY", "Quectel"});
    const ModemAnswer model = ok({"+CGMM: EC25"});
    // A failed answer blanks its own item and leaves the other identity items as they are.
    const ModemAnswer revision = failed(Final::CmeError, 4);
    const ModemAnswer serial = ok({"867698041234567", "+QIND: SMS DONE"});
    ModemItemBuilder builder;
    const Delivered delivered =
        byId(builder.identityItems(&maker, &model, &revision, &serial, ModemDialect::Quectel));
    EXPECT_EQ(delivered.size(), identityIds.size());
    expectValues(delivered, {{"modem.maker", "Quectel"},
                             {"modem.model", "EC25"},
                             {"modem.revision", ""},
                             {"modem.imei", "867698041234567"},
                             {"modem.dialect", "QUECTEL"}});

    // A null pointer stands for an answer that is not there and gives an empty item. The dialect
    // is passed separately, so it has a text even then.
    const Delivered none =
        byId(builder.identityItems(nullptr, nullptr, nullptr, nullptr, ModemDialect::Generic));
    expectValues(none, {{"modem.maker", ""},
                        {"modem.model", ""},
                        {"modem.revision", ""},
                        {"modem.imei", ""},
                        {"modem.dialect", "GENERIC"}});
}

TEST(ModemItemBuilderTest, blankItemsCoverTheVocabularyAndForgetTheNeighbours)
{
    ModemItemBuilder builder;
    // Makes the builder remember three neighbours, so that the blanks have to reach up to index 2.
    byId(builder.cycleItems(quectelLteCycle()));

    const std::vector<ModemItem> blanks = builder.blankItems();
    const Delivered delivered = byId(blanks);
    for (const ModemItem& item : blanks)
        EXPECT_EQ(item.value, "") << item.id << "[" << item.index << "]";
    for (const std::string& id : identityIds)
        EXPECT_TRUE(valueOf(delivered, id).has_value()) << id;
    for (const std::string& id : cycleScalarIds)
        EXPECT_TRUE(valueOf(delivered, id).has_value()) << id;
    for (const std::string& id : neighbourIds)
        EXPECT_TRUE(valueOf(delivered, id, 2).has_value()) << id;
    // 5 identity items, 32 scalars and 3 * 11 neighbour items make 70, with nothing beyond the
    // vocabulary.
    EXPECT_EQ(blanks.size(), identityIds.size() + cycleScalarIds.size() + 3 * neighbourIds.size());

    // After the loss the module starts with no neighbours remembered.
    ModemCycle generic;
    // Had the three neighbours been kept, indexes 1 and 2 would appear here as blanks and the
    // check for one neighbour would fail.
    expectCycleVocabulary(byId(builder.cycleItems(generic)), 1);
    EXPECT_EQ(builder.blankItems().size(), identityIds.size() + cycleScalarIds.size() + neighbourIds.size());
}

TEST(ModemItemBuilderTest, numbersAreWrittenTheShortestWay)
{
    // Minus zero loses its sign, whole numbers have no decimal point, and 1e21 is written out in
    // digits without an exponent.
    const std::pair<double, std::string> cases[] = {
        {-85.0, "-85"},       {-10.0, "-10"},           {-14.5, "-14.5"}, {-9.4, "-9.4"},
        {-850 / 10.0, "-85"}, {-545 / 10.0, "-54.5"},   {0.0, "0"},       {-0.0, "0"},
        {15.0, "15"},         {37978126.0, "37978126"}, {0.125, "0.125"}, {1e21, "1000000000000000000000"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(formatModemNumber(value), text) << value;
    // Infinity and NaN have no number to show and give an empty text, the same as a value that is
    // not known.
    EXPECT_EQ(formatModemNumber(std::numeric_limits<double>::infinity()), "");
    EXPECT_EQ(formatModemNumber(std::numeric_limits<double>::quiet_NaN()), "");
    // Written without an exponent, the smallest and the largest double take more than 300
    // characters. The check is that such a length still gives a text and not the empty one meant
    // for unknown values.
    EXPECT_FALSE(formatModemNumber(std::numeric_limits<double>::denorm_min()).empty());
    EXPECT_FALSE(formatModemNumber(-std::numeric_limits<double>::max()).empty());
}

} // namespace
