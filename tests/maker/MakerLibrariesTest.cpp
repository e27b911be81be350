/*
 * Checks hex text conversion against a table of cases, and a decoder context that selects names by
 * wildcard patterns. The context test relies on order: creation must fail until both kdx_init and
 * kex_init have run, so nothing earlier in the same process may have called both.
 */
#include "maker/hexlin/hexlin.h"
#include "maker/prismel/prismel.h"

#include <gtest/gtest.h>

#include <cstring>

struct HexCase {
    const char* text;
    // An upper limit: "12" with 4 digits gives 0x12, and a limit of 12 still stops after eight
    // digits, at 0x12345678.
    int digits;
    unsigned expected;
};

class HexConversion : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexConversion, readsAtMostTheGivenDigits)
{
    EXPECT_EQ(ASCIIToHex(GetParam().text, GetParam().digits), GetParam().expected) << GetParam().text;
}

// A non-hex character ends the number but keeps what came before, so "1g00" gives 0x1.
INSTANTIATE_TEST_SUITE_P(Cases, HexConversion,
                         ::testing::Values(HexCase{"0010", 4, 0x10}, HexCase{"ffFF", 4, 0xffff},
                                           HexCase{"1A2b", 4, 0x1a2b}, HexCase{"12345", 4, 0x1234},
                                           HexCase{"12", 4, 0x12}, HexCase{"1g00", 4, 0x1}, HexCase{"", 4, 0},
                                           HexCase{nullptr, 4, 0}, HexCase{"123456789", 12, 0x12345678},
                                           HexCase{"7f", 0, 0}));

namespace {

PdiFilterRecord filter(bool enabled, const char* pattern)
{
    PdiFilterRecord record{};
    record.enabled = enabled ? 1 : 0;
    std::strcpy(record.element, "sdu");
    std::strcpy(record.pattern, pattern);
    return record;
}

} // namespace

TEST(DecoderContext, needsBothInitialisationsAndSelectsByEnabledPatterns)
{
    const PdiFilterRecord table[4] = {filter(true, "PH_*"), filter(true, "MPH_*"), filter(true, "DL_*"),
                                      filter(false, "*")};
    EXPECT_EQ(pdi_createContext(table, 4), nullptr);
    kdx_init();
    EXPECT_EQ(pdi_createContext(table, 4), nullptr);
    kex_init();
    // Both initialisations are done, so only the bad argument can cause these nulls.
    EXPECT_EQ(pdi_createContext(nullptr, 4), nullptr);
    EXPECT_EQ(pdi_createContext(table, -1), nullptr);

    PdiContext* context = pdi_createContext(table, 4);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(pdi_isSelected(context, "PH_DATA_IND"), 1);
    EXPECT_EQ(pdi_isSelected(context, "DL_EST_REQ"), 1);
    EXPECT_EQ(pdi_isSelected(context, "RR_EST_REQ"), 0); // only the disabled "*" would take it
    // Patterns match from the first character; "PH_" further in does not count.
    EXPECT_EQ(pdi_isSelected(context, "XPH_DATA"), 0);
    pdi_destroyContext(context);
}
