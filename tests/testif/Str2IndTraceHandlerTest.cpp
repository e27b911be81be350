/*
 * Feeds a Str2IndTraceHandler version announcements ("&" and a number) and compressed traces ("%",
 * an index and raw argument bytes), and compares the status text it ends with. A fixture joins the
 * handler to a recording viewer, a table object and a clock, all of which the tests can read or
 * change directly. An announcement has to load a table before traces can be expanded. Traces
 * without a table, or that fail to expand, end in an error text with the arguments listed. The
 * tables come from a directory of test data, so versions and indexes used here must match the
 * files there.
 */
#include "testif/Str2IndTraceHandler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string kTables = std::string(KVT_TEST_DATA) + "/testif/str2ind";

// The viewer side that does not run here: records what STR2IND shows and sends.
class RecordingViewer : public Str2IndViewer {
  public:
    void showStatus(const std::string& text) override { statuses.push_back(text); }
    // The request is kept as a pair of entity and text, so a test can check both what was asked
    // and how often.
    int postPrimitive(const std::string& entity, const std::string& text) override
    {
        primitives.emplace_back(entity, text);
        return 0;
    }
    std::vector<std::string> statuses;
    std::vector<std::pair<std::string, std::string>> primitives;
};

// The index goes in as four bytes, low byte first: 5 becomes 05 00 00 00, and 99 becomes 63 00 00
// 00. The arguments are appended as they are. Because they are a std::string, they may hold zero
// bytes, provided the caller builds them with an explicit length.
std::string compressedTrace(std::uint32_t index, const std::string& arguments = {})
{
    std::string text = "%";
    for (int i = 0; i < 4; ++i)
        text += static_cast<char>((index >> (8 * i)) & 0xff);
    return text + arguments;
}

class Str2IndTraceHandlerTest : public testing::Test {
  protected:
    // Every fixture test starts with the test data directory; tests that need another one call
    // setStr2IndPath again before announcing a version.
    Str2IndTraceHandlerTest() { handler_.setStr2IndPath(kTables); }

    RecordingViewer viewer_;
    Str2IndTable table_;
    // The handler's clock reads this member through the captured this pointer, so a test moves
    // time by adding to it and need not wait.
    std::int64_t now_ = 1000;
    // Must stay the last member. It is built from the viewer and the table declared above, and as
    // members are destroyed in reverse order it goes first, while the table it unloads still
    // exists.
    Str2IndTraceHandler handler_{viewer_, table_, [this] { return now_; }};
};

TEST_F(Str2IndTraceHandlerTest, versionZeroSaysTheStackDoesNotUseTables)
{
    EXPECT_TRUE(handler_.onVersionAnnouncement("&0"));
    EXPECT_EQ(handler_.statusText(), "STR2IND: current stack was not built using str2ind");
    // The search message belongs to looking for a table, and for version 0 no search is begun.
    EXPECT_TRUE(viewer_.statuses.empty());
    EXPECT_EQ(handler_.tableState(), 0);
}

TEST_F(Str2IndTraceHandlerTest, anAnnouncedVersionIsFoundLoadedAndKept)
{
    // The view ends after four characters, so the version is 100 although a further 0 follows in
    // memory. A handler that read on to the terminating zero would look for version 1000.
    ASSERT_TRUE(handler_.onVersionAnnouncement(std::string_view("&1000", 4)));
    EXPECT_EQ(viewer_.statuses, std::vector<std::string>{"Searching for correct str2ind-table ..."});
    EXPECT_EQ(handler_.statusText(),
              "STR2IND: table " + kTables + "/stack/trace/v100.tab for version 100 loaded ;-)");
    EXPECT_EQ(handler_.tableState(), 1);

    EXPECT_FALSE(handler_.onVersionAnnouncement("&100")) << "the loaded version is dropped";
    EXPECT_EQ(table_.loadedVersion(), 100u);
    // The length is given because the literal contains zero bytes, at which a plain C string would
    // end. The bytes 2A 00 00 00 are the integer 42, low byte first.
    handler_.onCompressedTrace(compressedTrace(2, std::string("\x2a\0\0\0", 4)));
    EXPECT_EQ(handler_.statusText(), "count 42");

    // Unlike the repeated 100, a different version is taken up and replaces the loaded table.
    ASSERT_TRUE(handler_.onVersionAnnouncement("&200"));
    EXPECT_EQ(handler_.statusText(),
              "STR2IND: table " + kTables + "/stack/v200.tab for version 200 loaded ;-)");
    EXPECT_EQ(table_.loadedVersion(), 200u);
}

struct AnnouncementCase {
    const char* name;
    std::string directory;
    const char* announcement;
    std::string statusText;
};

// Test names in ctest show the case name rather than the bytes of the row.
void PrintTo(const AnnouncementCase& c, std::ostream* out)
{
    *out << c.name;
}

class AnnouncementFailureTest : public Str2IndTraceHandlerTest,
                                public testing::WithParamInterface<AnnouncementCase> {};

TEST_P(AnnouncementFailureTest, endsWithoutATableAndSaysWhy)
{
    const AnnouncementCase& c = GetParam();
    handler_.setStr2IndPath(c.directory);
    // True is returned even though no table gets loaded, so success has to be read from
    // tableState() or the status text, not from this result.
    ASSERT_TRUE(handler_.onVersionAnnouncement(c.announcement));
    EXPECT_EQ(handler_.statusText(), c.statusText);
    EXPECT_EQ(handler_.tableState(), 0);
    EXPECT_FALSE(table_.hasTable());
}

// GoogleTest builds the test names from the case names, so these must be unique and consist of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, AnnouncementFailureTest,
    testing::Values(AnnouncementCase{"noTable", kTables, "&77",
                                     "STR2IND: ERROR - no table for version 77 found ;-("},
                    AnnouncementCase{"noDirectory", kTables + "/missing", "&100",
                                     "STR2IND: ERROR - specified path does not exist ;-("},
                    AnnouncementCase{"wrongFormat", kTables, "&300",
                                     "STR2IND: ERROR - table " + kTables +
                                         "/broken/duplicate.tab contains wrong format ;-("},
                    AnnouncementCase{"typesTooLong", kTables, "&301",
                                     "STR2IND: ERROR - param count out of bounds in table " + kTables +
                                         "/broken/types128.tab ;-("}),
    [](const testing::TestParamInfo<AnnouncementCase>& info) { return info.param.name; });

TEST_F(Str2IndTraceHandlerTest, backslashesInTheDirectoryAreSeparators)
{
    handler_.setStr2IndPath(kTables + "\\stack");
    ASSERT_TRUE(handler_.onVersionAnnouncement("&200"));
    EXPECT_EQ(handler_.tableState(), 1);
}

TEST_F(Str2IndTraceHandlerTest, aRelativeDirectoryIsTakenFromTheCurrentDirectory)
{
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(kTables);
    handler_.setStr2IndPath("stack");
    const bool announced = handler_.onVersionAnnouncement("&200");
    // Restored before the first assertion: a failing ASSERT leaves the test at once, and the
    // current directory belongs to the whole process, so later tests would run in the wrong place.
    std::filesystem::current_path(previous);
    ASSERT_TRUE(announced);
    EXPECT_EQ(handler_.statusText(), "STR2IND: table stack/v200.tab for version 200 loaded ;-)");
}

TEST_F(Str2IndTraceHandlerTest, withoutTableTheArgumentsAreListedAndDumped)
{
    // Seven bytes: 2A 00 00 00 is listed as the integer 42, and the rest as the string "ab" with
    // its terminating zero, which appears in the hexdump but not in the listed string.
    handler_.onCompressedTrace(compressedTrace(5, std::string("\x2a\0\0\0ab\0", 7)));
    EXPECT_EQ(handler_.statusText(),
              "ERROR: Trace decompression on index 5 failed - no STR2IND table loaded !"
              " PARAMS: int:42 string:\"ab\" - hexdump: 2A 00 00 00 61 62 00 ");
    // The first four bytes, read low byte first, give 0x04030201, which is listed as a pointer and
    // not as an integer. The string here has no terminating zero and ends with the data.
    handler_.onCompressedTrace(compressedTrace(6, "\x01\x02\x03\x04xyz"));
    EXPECT_EQ(handler_.statusText(),
              "ERROR: Trace decompression on index 6 failed - no STR2IND table loaded !"
              " PARAMS: ptr:0x04030201 string:\"xyz\" - hexdump: 01 02 03 04 78 79 7A ");
    handler_.onCompressedTrace(compressedTrace(7));
    EXPECT_EQ(handler_.statusText(),
              "ERROR: Trace decompression on index 7 failed - no STR2IND table loaded !");
    // The trace stops after one index byte; the absent higher bytes count as zero, which gives
    // index 8.
    handler_.onCompressedTrace("%\x08");
    EXPECT_EQ(handler_.statusText(),
              "ERROR: Trace decompression on index 8 failed - no STR2IND table loaded !");
}

TEST_F(Str2IndTraceHandlerTest, aFailedExpansionDropsTheTableAndAsksAgainAtMostEveryTenSeconds)
{
    ASSERT_TRUE(handler_.onVersionAnnouncement("&100"));
    // The announcement came at 1000, so this is 1010. Exactly ten seconds do not suffice for a new
    // request; 1011 below does.
    now_ += 10;
    handler_.onCompressedTrace(compressedTrace(99, std::string("\x2a\0\0\0", 4)));
    EXPECT_EQ(handler_.statusText(),
              "ERROR: Trace decompression on index 99 failed - STR2IND-index out of bounds !"
              " PARAMS: int:42 - hexdump: 2A 00 00 00 ");
    EXPECT_FALSE(table_.hasTable());
    EXPECT_EQ(handler_.tableState(), 0);
    EXPECT_EQ(handler_.tableVersion(), 0u);
    EXPECT_TRUE(viewer_.primitives.empty()) << "not more than 10 seconds since the last request";

    now_ += 1;
    handler_.onCompressedTrace(compressedTrace(99));
    ASSERT_EQ(viewer_.primitives.size(), 1u);
    EXPECT_EQ(viewer_.primitives[0], std::make_pair(std::string("TST"), std::string("STR2INDVERSION")));
    // The clock still stands at 1011, the time of the request just made, so the count stays at
    // one.
    handler_.onCompressedTrace(compressedTrace(99));
    EXPECT_EQ(viewer_.primitives.size(), 1u);
}

TEST_F(Str2IndTraceHandlerTest, aFormatNotMatchingItsTypesGivesTheAccessViolationText)
{
    ASSERT_TRUE(handler_.onVersionAnnouncement("&100"));
    handler_.onCompressedTrace(compressedTrace(3, std::string("\x41\0\0\0", 4)));
    EXPECT_EQ(handler_.statusText(),
              "ERROR: Trace decompression on index 3 failed - STR2IND internal error (access violation) !"
              " PARAMS: int:65 - hexdump: 41 00 00 00 ");
    EXPECT_FALSE(table_.hasTable());
}

TEST_F(Str2IndTraceHandlerTest, longArgumentListsAreCutToTheLongestText)
{
    // The hexdump takes three characters for each byte, so 60000 bytes need 180000 and surely
    // exceed the limit. The cut falls at the end, which leaves the error text at the start
    // readable.
    handler_.onCompressedTrace(compressedTrace(1, std::string(60000, '\x01')));
    EXPECT_EQ(handler_.statusText().size(), 65535u);
    EXPECT_TRUE(handler_.statusText().starts_with("ERROR: Trace decompression on index 1 failed"));
}

TEST(Str2IndTraceHandlerLifeTest, destructionUnloadsTheTable)
{
    RecordingViewer viewer;
    // Declared outside the inner block so that the table outlives the handler and can be examined
    // after its destruction.
    Str2IndTable table;
    {
        Str2IndTraceHandler handler(viewer, table);
        handler.setStr2IndPath(kTables);
        ASSERT_TRUE(handler.onVersionAnnouncement("&200"));
        ASSERT_TRUE(table.hasTable());
    }
    EXPECT_FALSE(table.hasTable());
}

} // namespace
