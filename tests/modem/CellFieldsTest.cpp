/*
 * Pins the conversions from raw modem numbers and band texts to the values shown for a cell. The
 * functions under test are called directly and keep nothing between calls in these tests, so each
 * case is just an input and its expected result.
 */
#include "modem/CellFields.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

TEST(CellFieldsTest, rxlevIsDbmWhenNegativeAndTheIndexUpTo63)
{
    EXPECT_EQ(gsmRxlevDbm(-73), -73.0);
    // From 0 up the number is an index, with dBm = index - 111: 52 gives -59 and 63 gives -48.
    EXPECT_EQ(gsmRxlevDbm(0), -111.0);
    EXPECT_EQ(gsmRxlevDbm(52), -59.0);
    EXPECT_EQ(gsmRxlevDbm(63), -48.0);
    EXPECT_EQ(gsmRxlevDbm(64), std::nullopt);
    EXPECT_EQ(gsmRxlevDbm(255), std::nullopt);
    EXPECT_EQ(gsmRxlevDbm(std::nullopt), std::nullopt);
}

TEST(CellFieldsTest, gsmBandFollowsTheArfcnRanges)
{
    struct Case {
        std::int64_t arfcn;
        bool pcs;
        std::string band;
    };
    // Channels 512 to 810 occur in both DCS1800 and PCS1900, so the flag decides there; 811 is
    // DCS1800 even with the flag set.
    const Case cases[] = {
        {0, false, "EGSM900"},    {124, false, "EGSM900"}, {125, false, ""},       {975, false, "EGSM900"},
        {1023, false, "EGSM900"}, {128, false, "GSM850"},  {251, false, "GSM850"}, {252, false, ""},
        {512, false, "DCS1800"},  {885, false, "DCS1800"}, {886, false, ""},       {512, true, "PCS1900"},
        {810, true, "PCS1900"},   {811, true, "DCS1800"},  {50, true, "EGSM900"},  {-1, false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gsmBandFromArfcn(c.arfcn, c.pcs), c.band) << c.arfcn << (c.pcs ? " pcs" : "");
    EXPECT_EQ(gsmBandFromArfcn(std::nullopt, false), "");
}

TEST(CellFieldsTest, lteBandIsBAndTheTrailingNumber)
{
    EXPECT_EQ(lteBandText("7"), "B7");
    EXPECT_EQ(lteBandText("EUTRAN-BAND18"), "B18");
    // The digits are read as a number, which drops the leading zero.
    EXPECT_EQ(lteBandText("LTE BAND 03"), "B3");
    EXPECT_EQ(lteBandText("EUTRAN-BAND"), "");
    EXPECT_EQ(lteBandText(""), "");
    EXPECT_EQ(lteBandText("99999999999999999999999"), "");
}

} // namespace
