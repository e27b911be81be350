/*
 * Signal answers are decoded in two steps: parseCsq and parseCesq pick the raw codes out of a
 * line, and one function per code turns it into a level or into nullopt when it is out of range.
 * The tests run both steps together and then try the range ends with bare numbers.
 */
#include "modem/SignalAnswer.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(SignalAnswerTest, csqGivesRssiInDbmAndBerWithNinetyNineUnknown)
{
    // Two dB per step from -113: 20 gives -113 + 40 = -73.
    const CsqFields good = parseCsq("+CSQ: 20,0");
    EXPECT_EQ(csqRssiDbm(good.rssi), -73.0);
    EXPECT_EQ(csqBer(good.ber), 0);

    const CsqFields unknown = parseCsq("+CSQ: 99,99");
    // The parser keeps 99 as it stands; only the conversion turns it into nullopt.
    EXPECT_EQ(unknown.rssi, 99);
    EXPECT_EQ(csqRssiDbm(unknown.rssi), std::nullopt);
    EXPECT_EQ(csqBer(unknown.ber), std::nullopt);

    EXPECT_EQ(csqRssiDbm(0), -113.0);
    EXPECT_EQ(csqRssiDbm(31), -51.0);
    EXPECT_EQ(csqRssiDbm(32), std::nullopt);
    EXPECT_EQ(csqBer(7), 7);
    EXPECT_EQ(csqBer(8), std::nullopt);
    EXPECT_EQ(parseCsq("+CESQ: 20,0").rssi, std::nullopt);
}

TEST(SignalAnswerTest, cesqMapsEachCodeAndItsNotAvailableValue)
{
    // The codes come as rxlev, ber, rscp, ecno, rsrq, rsrp. RSRQ has half steps from -20, so 13
    // gives -13.5; RSRP has whole steps from -141, so 44 gives -97.
    const CesqFields lte = parseCesq("+CESQ: 99,99,255,255,13,44");
    EXPECT_EQ(cesqRxlevDbm(lte.rxlev), std::nullopt);
    EXPECT_EQ(cesqRscpDbm(lte.rscp), std::nullopt);
    EXPECT_EQ(cesqEcnoDb(lte.ecno), std::nullopt);
    EXPECT_EQ(cesqRsrqDb(lte.rsrq), -13.5);
    EXPECT_EQ(cesqRsrpDbm(lte.rsrp), -97.0);

    const CesqFields umts = parseCesq("+CESQ: 40,0,36,31,255,255");
    EXPECT_EQ(cesqRxlevDbm(umts.rxlev), -71.0);
    EXPECT_EQ(cesqRscpDbm(umts.rscp), -85.0);
    EXPECT_EQ(cesqEcnoDb(umts.ecno), -9.0);
    EXPECT_EQ(cesqRsrqDb(umts.rsrq), std::nullopt);
    EXPECT_EQ(cesqRsrpDbm(umts.rsrp), std::nullopt);
}

// The first code past each top end is already nullopt, well before the 99 or 255 that means not
// available. Exact comparison works because halves have an exact binary form.
TEST(SignalAnswerTest, cesqRangeEdges)
{
    EXPECT_EQ(cesqRxlevDbm(63), -48.0);
    EXPECT_EQ(cesqRxlevDbm(64), std::nullopt);
    EXPECT_EQ(cesqRscpDbm(96), -25.0);
    EXPECT_EQ(cesqRscpDbm(97), std::nullopt);
    EXPECT_EQ(cesqEcnoDb(0), -24.5);
    EXPECT_EQ(cesqEcnoDb(49), 0.0);
    EXPECT_EQ(cesqEcnoDb(50), std::nullopt);
    EXPECT_EQ(cesqRsrqDb(0), -20.0);
    EXPECT_EQ(cesqRsrqDb(34), -3.0);
    EXPECT_EQ(cesqRsrqDb(35), std::nullopt);
    EXPECT_EQ(cesqRsrpDbm(0), -141.0);
    EXPECT_EQ(cesqRsrpDbm(97), -44.0);
    EXPECT_EQ(cesqRsrpDbm(98), std::nullopt);
}

TEST(SignalAnswerTest, shortCesqLeavesTheMissingCodesOut)
{
    const CesqFields fields = parseCesq("+CESQ: 40,0");
    EXPECT_EQ(fields.rxlev, 40);
    EXPECT_EQ(fields.rscp, std::nullopt);
    EXPECT_EQ(fields.rsrp, std::nullopt);
}

} // namespace
