/*
 * Checks the text form of a byte dump: two upper-case digits and a blank for each byte, long runs
 * of zeros folded into a count, and the output kept shorter than a given size. The table cases use
 * a size large enough to avoid a cut. The limit tests use small ones, where the result -1 and a
 * closing arrow mark a dump that was cut.
 */
#include "testif/Str2IndHexDump.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

std::string repeated(const std::string& group, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += group;
    return text;
}

struct DumpCase {
    const char* name;
    std::string bytes;
    bool reversed;
    // The longest run of zeros still written out; with 8, nine zeros become "(  9*00) ".
    int longestPlainZeroRun;
    const char* dump;
};

// Test names in ctest show the case name rather than the bytes of the row.
void PrintTo(const DumpCase& c, std::ostream* out)
{
    *out << c.name;
}

class HexDumpTest : public testing::TestWithParam<DumpCase> {};

TEST_P(HexDumpTest, writesBytesAndFoldsLongZeroRuns)
{
    const DumpCase& c = GetParam();
    // Old content has to be replaced, not added to.
    std::string out = "left over";
    EXPECT_EQ(Str2IndHexDump::hexDump(c.bytes, out, 196606, c.reversed, c.longestPlainZeroRun), 0);
    EXPECT_EQ(out, c.dump);
}

// Counts are padded to three places, and above 999 two blanks precede the full number. Strings
// with zero bytes are built with a length, because a plain literal would end at the first one.
INSTANTIATE_TEST_SUITE_P(
    Dumps, HexDumpTest,
    testing::Values(
        DumpCase{"empty", "", false, 8, "<empty>"},
        DumpCase{"eightZerosStayPlain", std::string(8, '\0'), false, 8, "00 00 00 00 00 00 00 00 "},
        DumpCase{"nineZerosFold", std::string(9, '\0'), false, 8, "(  9*00) "},
        DumpCase{"runBetweenBytes", "\x01" + std::string(10, '\0') + "\x02", false, 8, "01 ( 10*00) 02 "},
        DumpCase{"upperCaseDigits", "\xab\x0f", false, 8, "AB 0F "},
        DumpCase{"reversed", std::string("\x01\x02\0", 3), true, 8, "00 02 01 "},
        DumpCase{"runOverNineHundredNinetyNine", "\x05" + std::string(1000, '\0'), false, 8,
                 "05 (  1000*00) "}),
    [](const testing::TestParamInfo<DumpCase>& info) { return info.param.name; });

TEST(HexDumpLimitTest, cutsNearTheEndWithAnArrow)
{
    std::string out;
    // Uncut, 20 bytes need 60 characters. Four groups and the arrow make 12 + 2 = 14, below the
    // size of 20.
    EXPECT_EQ(Str2IndHexDump::hexDump(std::string(20, '\x11'), out, 20, false, 8), -1);
    EXPECT_EQ(out, "11 11 11 11 ->");
    EXPECT_LT(out.size(), 20u);
}

TEST(HexDumpLimitTest, pendingShortZerosAreWrittenBeforeTheArrow)
{
    std::string out;
    // The two zeros are still held back as a possible run when 0x11 arrives. With size 8 one of
    // them and the arrow are written, 5 characters.
    EXPECT_EQ(Str2IndHexDump::hexDump(std::string("\0\0\x11", 3), out, 8, false, 8), -1);
    EXPECT_EQ(out, "00 ->");
}

TEST(HexDumpLimitTest, neverReachesTheSizeWhateverTheInput)
{
    // One long run that folds, many runs of five zeros that stay plain, and data with no zeros.
    const std::string patterns[] = {std::string(5000, '\0') + "\x01",
                                    repeated(std::string("\x01\0\0\0\0\0", 6), 300), repeated("\x7f", 999)};
    for (const std::string& bytes : patterns) {
        for (std::size_t size : {1u, 3u, 9u, 17u, 64u, 301u}) {
            std::string full;
            ASSERT_EQ(Str2IndHexDump::hexDump(bytes, full, 1 << 20, false, 8), 0);
            std::string out;
            const int result = Str2IndHexDump::hexDump(bytes, out, size, false, 8);
            EXPECT_LT(out.size(), size);
            if (result == 0) {
                // The arrow needs two characters and the text must stay shorter than the size, so
                // below 3 there is no room for it.
                EXPECT_EQ(out, full) << "an uncut dump is complete";
            } else if (size >= 3) {
                EXPECT_TRUE(out.ends_with("->")) << out;
            }
        }
    }
}

} // namespace
