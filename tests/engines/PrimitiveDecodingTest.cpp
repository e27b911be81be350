/*
 * Checks that raw bytes come out of the primitive decoders as the right display texts. A test
 * looks up a row by field name, passes it with a pointer to the raw value to decodePrimitiveField,
 * and compares what reaches the RecordingChannel. Lookups and decoding both depend on the engine's
 * atEngineActive flag, which the fixture sets before each test.
 */
#include "engines/PrimitiveDecoding.h"
#include "engines/AtEngineState.h"

#include "RecordingChannel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

class PrimitiveDecodingTest : public ::testing::Test {
  protected:
    void SetUp() override { setActive(true); }

    void setActive(bool active) { engine.atEngineActive.store(active); }

    RecordingChannel channel;
    AtEngineState engine;
};

TEST_F(PrimitiveDecodingTest, findsTheFirstRowOfAFieldNameExactly)
{
    const PrimitiveField* arfcn = findPrimitiveField(engine, "arfcn");
    ASSERT_NE(arfcn, nullptr);
    EXPECT_EQ(arfcn->primitiveId, 0x1701u);
    EXPECT_STREQ(arfcn->itemId, "ARFCN");
    EXPECT_EQ(findPrimitiveField(engine, "ARFCN"), nullptr);
    EXPECT_EQ(findPrimitiveField(engine, "arfcn "), nullptr);
    EXPECT_EQ(findPrimitiveField(engine, ""), nullptr);
}

TEST_F(PrimitiveDecodingTest, routeNeedsIdSenderAndReceiverTogether)
{
    EXPECT_TRUE(findPrimitiveRoute(engine, 0x5706, "RR", "PL"));
    EXPECT_TRUE(findPrimitiveRoute(engine, 0x0025, "L1", "PL"));
    EXPECT_TRUE(findPrimitiveRoute(engine, 0, "RR", "PCO"));
    // The first accepted route again with its ends swapped: direction counts, not just the pair of
    // names.
    EXPECT_FALSE(findPrimitiveRoute(engine, 0x5706, "PL", "RR"));
    EXPECT_FALSE(findPrimitiveRoute(engine, 0x1701, "PL", "rr"));
    EXPECT_FALSE(findPrimitiveRoute(engine, 0x1702, "PL", "RR"));
}

// The expected texts follow from the inputs: 0x9A is 154 and 154 - 110 = 44, while the same eight
// bytes read as a double would be about 2. 57 = 7 * 8 + 1 gives NCC 7 and BCC 1. Of the plmn
// bytes, the first three form 262 and the last two 15, so the 9 appears in neither text.
TEST_F(PrimitiveDecodingTest, eachDecoderDeliversItsValuesThenEndsTheUpdate)
{
    const double storedDouble = [] {
        // A double whose lowest byte is 0x9A, as the simulated test interface stores it.
        std::uint64_t bits = 0x400000000000009AULL;
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }();
    const unsigned char bsic = 57;
    const int c1 = 12;
    const unsigned char timeSlot = 200;
    const std::uint32_t lac = 0x12345678;
    const unsigned char plmn[6] = {2, 6, 2, 9, 1, 5};

    decodePrimitiveField(channel, engine, findPrimitiveField(engine, "s_rxlev"), &storedDouble);
    decodePrimitiveField(channel, engine, findPrimitiveField(engine, "bsic"), &bsic);
    decodePrimitiveField(channel, engine, findPrimitiveField(engine, "C1"), &c1);
    decodePrimitiveField(channel, engine, findPrimitiveField(engine, "tn"), &timeSlot);
    decodePrimitiveField(channel, engine, findPrimitiveField(engine, "lac"), &lac);
    decodePrimitiveField(channel, engine, findPrimitiveField(engine, "plmn"), plmn);

    const std::vector<Delivery> expected = {
        {"RxLev", -1, "44"},      {"BSIC_NCC", -1, "7"},    {"BSIC_BCC", -1, "1"},   {"C1", -1, "12"},
        {"Time_Slot", -1, "200"}, {"LAC", -1, "305419896"}, {"PLMN_MCC", -1, "262"}, {"PLMN_MNC", -1, "15"},
    };
    EXPECT_EQ(channel.deliveries, expected);
    // Six calls make eight deliveries, because bsic and plmn split into two values, but the update
    // ends once per call.
    EXPECT_EQ(channel.endUpdates, 6);
}

TEST_F(PrimitiveDecodingTest, levelBelowOneHundredTenGoesNegative)
{
    const unsigned char level = 0;
    decodePrimitiveField(channel, engine, findPrimitiveField(engine, "s_rxlev"), &level);
    EXPECT_EQ(channel.valueOf("RxLev"), "-110");
}

TEST_F(PrimitiveDecodingTest, nothingWorksWhileTheEngineIsNotActive)
{
    // Fetched while the engine is active, since the same lookup gives null afterwards. With a
    // valid row in hand, the empty channel shows that the decoder heeds the flag itself.
    const PrimitiveField* c2 = findPrimitiveField(engine, "C2");
    ASSERT_NE(c2, nullptr);
    setActive(false);
    const unsigned char value = 5;
    decodePrimitiveField(channel, engine, c2, &value);
    EXPECT_EQ(findPrimitiveField(engine, "C2"), nullptr);
    EXPECT_FALSE(findPrimitiveRoute(engine, 0, "RR", "PCO"));
    EXPECT_TRUE(channel.deliveries.empty());
    EXPECT_EQ(channel.endUpdates, 0);
}

TEST_F(PrimitiveDecodingTest, noRowDeliversNothing)
{
    const unsigned char value = 5;
    decodePrimitiveField(channel, engine, nullptr, &value);
    // The null from a failed lookup may go straight into the decoder.
    decodePrimitiveField(channel, engine, findPrimitiveField(engine, "unknown"), &value);
    EXPECT_TRUE(channel.deliveries.empty());
}

} // namespace
