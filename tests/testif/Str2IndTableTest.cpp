/*
 * Checks how a table file is loaded, how its version is read alone, and how a compressed trace is
 * expanded to text. A trace is a four-byte index followed by raw argument bytes; the index picks a
 * table entry, whose types say how to take the arguments and whose format says how to print them.
 * Success is 0 for loading and the text length for expanding, while negative numbers tell the
 * failures apart. The tables are files below KVT_TEST_DATA.
 */
#include "testif/Str2IndTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

namespace {

std::string tablePath(const std::string& name)
{
    return std::string(KVT_TEST_DATA) + "/testif/tables/" + name;
}

// Index bytes (little-endian) followed by the argument bytes.
std::string compressed(std::uint32_t index, const std::string& arguments = {})
{
    std::string bytes(4, '\0');
    // Shifting gives the same order on any host: index 0x0102 becomes the bytes 02 01 00 00.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((index >> (8 * i)) & 0xff);
    return bytes + arguments;
}

struct LoadCase {
    const char* file;
    int result;
    std::uint32_t version;
};

// Test names in ctest show the case name rather than the bytes of the row.
void PrintTo(const LoadCase& c, std::ostream* out)
{
    *out << c.file;
}

class LoadTableTest : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadTableTest, givesItsResultAndKeepsATableOnlyOnSuccess)
{
    Str2IndTable table;
    // Loaded first so that a failing load has something to drop: version 4711 must then give way
    // to 0.
    ASSERT_EQ(table.loadTable(tablePath("good.tab")), 0);
    const LoadCase& c = GetParam();
    EXPECT_EQ(table.loadTable(tablePath(c.file)), c.result);
    EXPECT_EQ(table.loadedVersion(), c.version);
    EXPECT_EQ(table.hasTable(), c.result == 0);
    if (c.result != 0) {
        EXPECT_EQ(table.entryCount(), 0u) << "a failed load drops the previous table";
    }
}

// A file that cannot be opened gives -1, rejected content gives -2, and one type more than the 127
// that still load gives -4. Pairs such as index_largest and index_too_large stand on either side
// of a limit.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadTableTest,
    testing::Values(LoadCase{"good.tab", 0, 4711}, LoadCase{"missing.tab", -1, 0},
                    LoadCase{"empty.tab", -2, 0}, LoadCase{"version_only.tab", -2, 0},
                    LoadCase{"version_zero.tab", -2, 0}, LoadCase{"second_line_zero.tab", -2, 0},
                    LoadCase{"count_too_large.tab", -2, 0}, LoadCase{"count_largest.tab", 0, 12},
                    LoadCase{"no_comma.tab", -2, 0}, LoadCase{"one_comma.tab", -2, 0},
                    LoadCase{"index_too_large.tab", -2, 0}, LoadCase{"index_largest.tab", 0, 12},
                    LoadCase{"types_127.tab", 0, 12}, LoadCase{"types_128.tab", -4, 0},
                    LoadCase{"duplicate_index.tab", -2, 0}, LoadCase{"crlf.tab", 0, 12}),
    [](const testing::TestParamInfo<LoadCase>& info) {
        // GoogleTest does not allow a dot in a test name, so the suffix is cut off.
        std::string name = info.param.file;
        return name.substr(0, name.find('.'));
    });

TEST(LoadTableTest, aDirectoryCannotBeOpenedAsATable)
{
    Str2IndTable table;
    // An empty name leaves the path of the directory itself. Linux lets a directory be opened for
    // reading and fails only on the read, yet the result must be -1, not the -2 for bad content.
    EXPECT_EQ(table.loadTable(tablePath("")), -1);
}

struct ExpandCase {
    const char* name;
    std::uint32_t index;
    std::string arguments;
    int result;
    const char* text;
};

// Test names in ctest show the case name rather than the bytes of the row.
void PrintTo(const ExpandCase& c, std::ostream* out)
{
    *out << c.name;
}

class ExpandTest : public testing::TestWithParam<ExpandCase> {
  protected:
    // Loaded once and shared by all cases of the suite, so no case may change or unload it.
    static void SetUpTestSuite() { ASSERT_EQ(table_.loadTable(tablePath("good.tab")), 0); }
    static Str2IndTable table_;
};

Str2IndTable ExpandTest::table_;

// Gives the raw bytes in the host's own order, the form in which expand takes a double.
std::string doubleBytes(double value)
{
    std::string bytes(sizeof value, '\0');
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

TEST_P(ExpandTest, formatsTheArgumentsTheTypesTake)
{
    const ExpandCase& c = GetParam();
    // Old text must not survive, even when the expansion fails; those cases expect an empty
    // string.
    std::string text = "left over";
    EXPECT_EQ(table_.expand(text, compressed(c.index, c.arguments)), c.result);
    EXPECT_EQ(text, c.text);
}

// The bytes 2a 00 00 00 are 42, and "value=42 name=ab" has 16 characters, hence that result.
// Missing argument bytes, a string without its closing zero and a type that does not fit its
// conversion all give -6. "Q1234567" is such a case: after the character only 7 of the 8 bytes of
// a double remain. An unknown conversion gives -7 and an index without an entry -3.
INSTANTIATE_TEST_SUITE_P(
    Traces, ExpandTest,
    testing::Values(ExpandCase{"intThenString", 1, std::string("\x2a\0\0\0ab\0", 7), 16, "value=42 name=ab"},
                    ExpandCase{"extraBytesIgnored", 1, std::string("\x01\0\0\0\0zz", 7), 13, "value=1 name="},
                    ExpandCase{"noTypes", 2, "", 12, "no arguments"},
                    ExpandCase{"charAndDouble", 3, "Q" + doubleBytes(2.5), 6, "Q=2.50"},
                    ExpandCase{"unknownLettersTakeNothing", 9, std::string("\xff\xff\xff\xff", 4), 10,
                               "4294967295"},
                    ExpandCase{"intGivenToString", 7, std::string("\x2a\0\0\0", 4), -6, ""},
                    ExpandCase{"unknownConversion", 8, std::string("\x2a\0\0\0", 4), -7, ""},
                    ExpandCase{"intBytesMissing", 1, std::string("\x2a\0", 2), -6, ""},
                    ExpandCase{"stringWithoutNul", 1, std::string("\x2a\0\0\0abc", 7), -6, ""},
                    ExpandCase{"doubleBytesMissing", 3, "Q1234567", -6, ""},
                    ExpandCase{"indexNotInTable", 4, "", -3, ""}),
    [](const testing::TestParamInfo<ExpandCase>& info) { return info.param.name; });

TEST(ExpandWithoutTableTest, answersNotInitialisedAndAnEmptyText)
{
    Str2IndTable table;
    std::string text = "left over";
    EXPECT_EQ(table.expand(text, compressed(1)), -5);
    EXPECT_EQ(text, "");
    ASSERT_EQ(table.loadTable(tablePath("good.tab")), 0);
    // Unloading has to lead back to the state before any load, with the same -5 and version 0.
    table.unloadTable();
    EXPECT_EQ(table.expand(text, compressed(1)), -5);
    EXPECT_EQ(table.loadedVersion(), 0u);
}

TEST(ExpandFormatTest, keepsTheCommasOfTheFormat)
{
    Str2IndTable table;
    ASSERT_EQ(table.loadTable(tablePath("commas_in_format.tab")), 0);
    std::string text;
    // Only the first two commas of an entry separate its fields; later ones belong to the format,
    // here giving 14 characters.
    EXPECT_EQ(table.expand(text, compressed(5, std::string("\x01\0\0\0\x02\0\0\0", 8))), 14);
    EXPECT_EQ(text, "a=1, b=2, done");
}

TEST(ExpandFormatTest, aCarriageReturnEndsTheLine)
{
    Str2IndTable table;
    ASSERT_EQ(table.loadTable(tablePath("crlf.tab")), 0);
    std::string text;
    // A carriage return left in the text would make the length 10.
    EXPECT_EQ(table.expand(text, compressed(5)), 9);
    EXPECT_EQ(text, "crlf text");
}

TEST(ReadTableVersionTest, readsTheFirstLineOrGivesZero)
{
    EXPECT_EQ(Str2IndTable::readTableVersion(tablePath("good.tab")), 4711u);
    EXPECT_EQ(Str2IndTable::readTableVersion(tablePath("crlf.tab")), 12u);
    // Zero stands for a missing file and for an unusable version alike, which fits loadTable
    // refusing a table of version zero.
    EXPECT_EQ(Str2IndTable::readTableVersion(tablePath("version_zero.tab")), 0u);
    EXPECT_EQ(Str2IndTable::readTableVersion(tablePath("empty.tab")), 0u);
    EXPECT_EQ(Str2IndTable::readTableVersion(tablePath("missing.tab")), 0u);
    // The file name plays no part here: a text file whose first line is a number yields it, so
    // choosing by suffix is left to the caller.
    EXPECT_EQ(Str2IndTable::readTableVersion(std::string(KVT_TEST_DATA) + "/testif/str2ind/broken/notes.txt"),
              200u);
}

} // namespace
