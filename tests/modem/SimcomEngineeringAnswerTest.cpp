/*
 * Two kinds of answer are parsed here: parseSimcomCpsi reads the serving cell from a +CPSI line,
 * and parseSimcomCengLine reads one cell of a +CENG list. In the list the index before the quotes
 * decides the result: 0 fills the serving cell, 1 to 6 a neighbour, and anything else leaves the
 * index unset. The tables also cover levels sent in tenths and lines that belong to other
 * commands.
 */
#include "modem/SimcomEngineeringAnswer.h"

#include "CellFieldsPrinting.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

struct CpsiCase {
    std::string_view line;
    ServingCellFields expected;
};

TEST(SimcomEngineeringAnswerTest, cpsiServingCellOfEachSystem)
{
    // Area codes are hex with 0x, but cell ids are decimal: 12401 stays 12401. In "-5--3" the dash
    // after the 5 separates the two values, giving -5 and -3. "27 EGSM 900" holds channel and band
    // in one field. LTE levels come as RSRQ, RSRP, RSSI, so -8,-84,-60 puts -84 into RSRP. WCDMA
    // yields only state and identity; CDMA and NO SERVICE yield only the state.
    const CpsiCase cases[] = {
        {"+CPSI: GSM,Online,460-00,0x182d,12401,27 EGSM 900,-64,2110,42-42",
         {.rat = "GSM",
          .state = "online",
          .mcc = "460",
          .mnc = "00",
          .lac = 0x182D,
          .cellId = 12401,
          .channel = 27,
          .band = "EGSM900",
          .rxlevDbm = -64.0,
          .c1 = 42,
          .c2 = 42}},
        // No band text: the band comes from the ARFCN; a negative C1 keeps its sign.
        {"+CPSI: GSM,Low Power Mode,262-01,0xDC51,47385,700,-101,0,-5--3",
         {.rat = "GSM",
          .state = "low power mode",
          .mcc = "262",
          .mnc = "01",
          .lac = 0xDC51,
          .cellId = 47385,
          .channel = 700,
          .band = "DCS1800",
          .rxlevDbm = -101.0,
          .c1 = -5,
          .c2 = -3}},
        {"+CPSI: LTE,Online,440-52,0x6061,33815299,94,EUTRAN-BAND18,5900,3,3,-8,-84,-60,18",
         {.rat = "LTE",
          .state = "online",
          .mcc = "440",
          .mnc = "52",
          .tac = 0x6061,
          .cellId = 33815299,
          .channel = 5900,
          .band = "B18",
          .pci = 94,
          .rsrpDbm = -84.0,
          .rsrqDb = -8.0,
          .rssiDbm = -60.0,
          .sinrDb = 18.0}},
        {"+CPSI: WCDMA,Online,001-01,0xFFFE,1234567,WCDMA IMT 2000,271,10713,0,5,-90,0,48,-",
         {.rat = "UMTS", .state = "online", .mcc = "001", .mnc = "01", .lac = 0xFFFE, .cellId = 1234567}},
        {"+CPSI: NO SERVICE,Online", {.state = "online"}},
        {"+CPSI: CDMA,Online,460-03,0x1,1,2,3", {.state = "online"}},
        {"+CPSI: LTE", {.rat = "LTE"}},
        {"+QENG: \"servingcell\",\"SEARCH\"", {}},
    };
    for (const CpsiCase& c : cases)
        EXPECT_EQ(parseSimcomCpsi(c.line), c.expected) << c.line;
}

// Each level has its own limit: -40 for RSRQ, -200 for RSRP and -150 for RSSI. The limit itself is
// taken as it stands, and one below it is divided by ten, so -40 stays -40.0 while -41 becomes
// -4.1.
TEST(SimcomEngineeringAnswerTest, cpsiLevelsBeyondTheirRangeAreTenths)
{
    struct Case {
        std::string_view levels; // rsrq,rsrp,rssi
        std::optional<double> rsrq;
        std::optional<double> rsrp;
        std::optional<double> rssi;
    };
    const Case cases[] = {
        {"-94,-850,-545", -9.4, -85.0, -54.5},
        {"-40,-200,-150", -40.0, -200.0, -150.0},
        {"-41,-201,-151", -4.1, -20.1, -15.1},
        {"-,-,-", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // Only the three levels vary between the rows. The string_view is turned into a string
        // first, as the two are not joined by + directly.
        const std::string line =
            std::string("+CPSI: LTE,Online,440-52,0x6061,33815299,94,EUTRAN-BAND18,5900,3,3,") +
            std::string(c.levels) + ",18";
        const ServingCellFields cell = parseSimcomCpsi(line);
        // The comparison is exact: multiplying by 0.1 instead of dividing by 10 could differ in
        // the last bit and fail here.
        EXPECT_EQ(cell.rsrqDb, c.rsrq) << c.levels;
        EXPECT_EQ(cell.rsrpDbm, c.rsrp) << c.levels;
        EXPECT_EQ(cell.rssiDbm, c.rssi) << c.levels;
    }
}

TEST(SimcomEngineeringAnswerTest, cengServingLineReadsTheIndexLevelAndHexIdentities)
{
    // The order is channel, level, rxqual, MCC, MNC, BSIC, cell id, two fields that are not read,
    // area, timing advance. The cell id thus comes before the area, and both are hex without 0x.
    // The level is an index: 52 - 111 = -59 dBm.
    const SimcomCengLine line = parseSimcomCengLine("+CENG: 0,\"1021,52,00,262,01,37,5b1d,05,00,6f37,255\"");
    ASSERT_EQ(line.cell, 0);
    // The line has no band, so EGSM900 follows from channel 1021. A timing advance of 255 is
    // passed on unchanged, and an rxqual of 00 is a value, not a gap.
    EXPECT_EQ(line.serving, (ServingCellFields{.rat = "GSM",
                                               .mcc = "262",
                                               .mnc = "01",
                                               .lac = 0x6F37,
                                               .cellId = 0x5B1D,
                                               .channel = 1021,
                                               .band = "EGSM900",
                                               .bsic = 37,
                                               .rxlevDbm = -59.0,
                                               .ta = 255,
                                               .rxqual = 0}));
}

TEST(SimcomEngineeringAnswerTest, cengNeighbourLinesWithAndWithoutCellId)
{
    struct Case {
        std::string_view line;
        std::optional<int> cell;
        NeighbourCellFields expected;
    };
    // Seven fields include a cell id in fourth place; with six it is absent and MCC, MNC and area
    // each move up by one. Levels are indexes again: 33 gives -78 and 17 gives -94. A line of
    // dashes still counts as cell 2, with only its radio set.
    const Case cases[] = {
        {"+CENG: 1,\"1017,33,13,5b1e,262,01,6f37\"",
         1,
         {.rat = "GSM", .channel = 1017, .bsic = 13, .lac = 0x6F37, .cellId = 0x5B1E, .rxlevDbm = -78.0}},
        {"+CENG: 6,\"20,17,61,262,01,6f38\"",
         6,
         {.rat = "GSM", .channel = 20, .bsic = 61, .lac = 0x6F38, .rxlevDbm = -94.0}},
        {"+CENG: 2,\"-,-,-,-,-,-,-\"", 2, {.rat = "GSM"}},
        // The first line, an index past six and lines of other commands are no cell lines.
        {"+CENG: 1,1", std::nullopt, {}},
        {"+CENG: 7,\"20,17,61,262,01,6f38\"", std::nullopt, {}},
        {"+CENG: x,\"20,17,61,262,01,6f38\"", std::nullopt, {}},
        {"+CPSI: NO SERVICE,Online", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const SimcomCengLine line = parseSimcomCengLine(c.line);
        EXPECT_EQ(line.cell, c.cell) << c.line;
        // Checked for rejected lines too: without an index, the neighbour must have stayed empty.
        EXPECT_EQ(line.neighbour, c.expected) << c.line;
    }
}

} // namespace
