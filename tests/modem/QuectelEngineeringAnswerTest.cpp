/*
 * Sample +QENG lines are run through parseQuectelServingCell and parseQuectelNeighbourCell, and
 * each result is compared as a whole struct. The radio named in a line decides which field stands
 * where, so the tables hold lines of several radios and of both neighbour layouts. Cut-off and
 * foreign lines are included to show that parsing keeps what it can read and leaves the rest
 * unset.
 */
#include "modem/QuectelEngineeringAnswer.h"

#include "CellFieldsPrinting.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

struct ServingCase {
    std::string_view line;
    // Names only the fields the line should yield; those left out keep their defaults.
    ServingCellFields expected;
};

TEST(QuectelEngineeringAnswerTest, servingCellLinesOfEachRadio)
{
    // In GSM lines the area comes before the cell id and the BSIC before the channel; in LTE lines
    // the cell id comes first and the TAC only after the band and two more fields. Areas and cell
    // ids are hex in either case, so 1a2b is 0x1A2B. Without a band field, channel 50 alone gives
    // EGSM900. CAT-M is reported as LTE, and a WCDMA line yields its identity and channel but no
    // levels.
    const ServingCase cases[] = {
        {"+QENG: "
         "\"servingcell\",\"NOCONN\",\"GSM\",250,99,DC51,B919,26,50,-,-73,255,255,0,38,38,1,-,-,-,-,-,-,-,-,-"
         ","
         "\"-\"",
         {.rat = "GSM",
          .state = "idle",
          .mcc = "250",
          .mnc = "99",
          .lac = 0xDC51,
          .cellId = 0xB919,
          .channel = 50,
          .band = "EGSM900",
          .bsic = 26,
          .rxlevDbm = -73.0,
          .c1 = 38,
          .c2 = 38}},
        // Connected: timing advance and rxqualfull count; rxlev 40 is the index (-71 dBm); band
        // field 1 marks ARFCN 600 as PCS.
        {"+QENG: "
         "\"servingcell\",\"CONNECT\",\"GSM\",310,410,1a2b,3C4D,63,600,1,40,5,10,0,20,22,1,3,2,4,-,-,38,40,"
         "2,1,\"FR\"",
         {.rat = "GSM",
          .state = "connected",
          .mcc = "310",
          .mnc = "410",
          .lac = 0x1A2B,
          .cellId = 0x3C4D,
          .channel = 600,
          .band = "PCS1900",
          .bsic = 63,
          .rxlevDbm = -71.0,
          .c1 = 20,
          .c2 = 22,
          .ta = 4,
          .rxqual = 1}},
        {"+QENG: "
         "\"servingcell\",\"NOCONN\",\"LTE\",\"FDD\",222,88,243800E,20,3350,7,5,5,3AC9,-86,-13,-52,15,-",
         {.rat = "LTE",
          .state = "idle",
          .mcc = "222",
          .mnc = "88",
          .tac = 0x3AC9,
          .cellId = 0x243800E,
          .channel = 3350,
          .band = "B7",
          .pci = 20,
          .rsrpDbm = -86.0,
          .rsrqDb = -13.0,
          .rssiDbm = -52.0,
          .sinrDb = 15.0}},
        {"+QENG: "
         "\"servingcell\",\"LIMSRV\",\"LTE\",\"TDD\",460,00,1A2D001,123,38950,40,5,5,1234,-101,-11,-75,-2,10",
         {.rat = "LTE",
          .state = "limited",
          .mcc = "460",
          .mnc = "00",
          .tac = 0x1234,
          .cellId = 0x1A2D001,
          .channel = 38950,
          .band = "B40",
          .pci = 123,
          .rsrpDbm = -101.0,
          .rsrqDb = -11.0,
          .rssiDbm = -75.0,
          .sinrDb = -2.0}},
        {"+QENG: "
         "\"servingcell\",\"CONNECT\",\"CAT-M\",\"FDD\",262,01,1A2D002,301,6300,20,3,3,BEEF,-99,-10,-70,8,30",
         {.rat = "LTE",
          .state = "connected",
          .mcc = "262",
          .mnc = "01",
          .tac = 0xBEEF,
          .cellId = 0x1A2D002,
          .channel = 6300,
          .band = "B20",
          .pci = 301,
          .rsrpDbm = -99.0,
          .rsrqDb = -10.0,
          .rssiDbm = -70.0,
          .sinrDb = 8.0}},
        {"+QENG: \"servingcell\",\"NOCONN\",\"WCDMA\",262,02,DC51,12345AB,10638,123,1,-85,-8,-,-,-,-,-",
         {.rat = "UMTS",
          .state = "idle",
          .mcc = "262",
          .mnc = "02",
          .lac = 0xDC51,
          .cellId = 0x12345AB,
          .channel = 10638}},
    };
    // The line is printed on failure, since the rows have no names.
    for (const ServingCase& c : cases)
        EXPECT_EQ(parseQuectelServingCell(c.line), c.expected) << c.line;
}

TEST(QuectelEngineeringAnswerTest, searchAndUnreadRadiosGiveOnlyTheState)
{
    // State and radio are judged separately. The NR5G-SA line has a known state but a radio that
    // is not read, so only idle remains; the ODD line has an unknown state but keeps its radio.
    // Neighbour lines, other prefixes and empty text give a struct with nothing set.
    const ServingCase cases[] = {
        {"+QENG: \"servingcell\",\"SEARCH\"", {.state = "searching"}},
        {"+QENG: "
         "\"servingcell\",\"NOCONN\",\"NR5G-SA\",\"TDD\",262,01,1A2B3C4D5,1,3F,627264,78,12,-90,-11,20,1,-",
         {.state = "idle"}},
        {"+QENG: \"servingcell\",\"ODD\",\"GSM\"", {.rat = "GSM"}},
        {"+QENG: \"neighbourcell intra\",\"LTE\",3350,21,-12,-92,-63,5,30,4,6,2,28", {}},
        {"+CPSI: GSM,Online,460-00,0x182d,12401,27 EGSM 900,-64,2110,42-42", {}},
        {"", {}},
    };
    for (const ServingCase& c : cases)
        EXPECT_EQ(parseQuectelServingCell(c.line), c.expected) << c.line;
}

// The line stops inside the cell id 243800E. The digits that did arrive are read as 0x2438, and
// the channel, TAC and levels behind them stay unset.
TEST(QuectelEngineeringAnswerTest, truncatedServingLineKeepsWhatItHolds)
{
    const ServingCellFields cell =
        parseQuectelServingCell("+QENG: \"servingcell\",\"NOCONN\",\"LTE\",\"FDD\",222,88,2438");
    EXPECT_EQ(cell, (ServingCellFields{
                        .rat = "LTE", .state = "idle", .mcc = "222", .mnc = "88", .cellId = 0x2438}));
}

TEST(QuectelEngineeringAnswerTest, neighbourLinesAreToldApartByTheirForm)
{
    struct Case {
        std::string_view line;
        // nullopt means the line is no neighbour line that can be read, which differs from a
        // neighbour with few fields set.
        std::optional<NeighbourCellFields> expected;
    };
    // LTE neighbours give RSRQ before RSRP, the reverse of the serving line: -12,-92 is -12 dB and
    // -92 dBm. A GSM level below zero is already in dBm, while a positive one is an index to which
    // -111 is added, so 25 gives -86 and 30 gives -81. Field counts include the two quoted names.
    // A row of dashes still yields a neighbour with its radio and channel, but intra with GSM, an
    // unknown radio and a serving line yield none.
    const Case cases[] = {
        {"+QENG: \"neighbourcell intra\",\"LTE\",3350,21,-12,-92,-63,5,30,4,6,2,28",
         NeighbourCellFields{.rat = "LTE", .channel = 3350, .pci = 21, .rsrpDbm = -92.0, .rsrqDb = -12.0}},
        {"+QENG: \"neighbourcell inter\",\"LTE\",1300,310,-15,-101,-70,0,12,2,2,22",
         NeighbourCellFields{.rat = "LTE", .channel = 1300, .pci = 310, .rsrpDbm = -101.0, .rsrqDb = -15.0}},
        {"+QENG: \"neighbourcell inter\",\"LTE\",1300,-,-,-,-,-,-",
         NeighbourCellFields{.rat = "LTE", .channel = 1300}},
        // MCC first: 13 fields.
        {"+QENG: \"neighbourcell\",\"GSM\",250,99,DC51,B91A,21,55,-81,30,30,0,0",
         NeighbourCellFields{.rat = "GSM",
                             .channel = 55,
                             .bsic = 21,
                             .lac = 0xDC51,
                             .cellId = 0xB91A,
                             .rxlevDbm = -81.0,
                             .c1 = 30,
                             .c2 = 30}},
        {"+QENG: \"neighbourcell\",\"GSM\",250,99,DC51,B91B,22,60,25,12,14,0,0",
         NeighbourCellFields{.rat = "GSM",
                             .channel = 60,
                             .bsic = 22,
                             .lac = 0xDC51,
                             .cellId = 0xB91B,
                             .rxlevDbm = -86.0,
                             .c1 = 12,
                             .c2 = 14}},
        // ARFCN first (beside an LTE serving cell): 11 fields, <rssi> is the level.
        {"+QENG: \"neighbourcell\",\"GSM\",50,1,4,2,255,0,26,-85,20",
         NeighbourCellFields{.rat = "GSM", .channel = 50, .bsic = 26, .rxlevDbm = -85.0}},
        {"+QENG: \"neighbourcell\",\"GSM\",812,1,4,2,255,1,7,30,20",
         NeighbourCellFields{.rat = "GSM", .channel = 812, .bsic = 7, .rxlevDbm = -81.0}},
        {"+QENG: \"neighbourcell\",\"WCDMA\",10663,0,14,2,293,-98,-10,16",
         NeighbourCellFields{.rat = "UMTS", .channel = 10663}},
        {"+QENG: "
         "\"servingcell\",\"NOCONN\",\"LTE\",\"FDD\",222,88,243800E,20,3350,7,5,5,3AC9,-86,-13,-52,15,-",
         std::nullopt},
        {"+QENG: \"neighbourcell\",\"CDMA\",1", std::nullopt},
        {"+QENG: \"neighbourcell intra\",\"GSM\",50", std::nullopt},
        {"OK", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseQuectelNeighbourCell(c.line), c.expected) << c.line;
}

} // namespace
