/*
 * Checks how string table entries are loaded and filled with arguments, including a call with too
 * few arguments and an id the table lacks.
 */
#include "res/StringTable.h"

#include <gtest/gtest.h>

TEST(StringTable, formatFillsPlaceholdersInOrder)
{
    EXPECT_EQ(StringTable::format(IDS_GUI_PARSE_ERROR, {"pages.xml", "bad token"}),
              "Error Parsing Gui Description file: pages.xml, [bad token]");
    EXPECT_EQ(StringTable::format(IDS_UNKNOWN_PROCESS_MODEL, {"Multi"}),
              "Unknown Value for \"ProcessModel\" [Multi] in KVT.ini file\nmust be:\nSingleProcess");
}

TEST(StringTable, missingArgumentLeavesPlaceholderAndUnknownIdIsEmpty)
{
    // The single argument fills the first place; the second marker stays in the text as %2.
    EXPECT_EQ(StringTable::format(IDS_GUI_PARSE_ERROR, {"a.xml"}),
              "Error Parsing Gui Description file: a.xml, [%2]");
    EXPECT_FALSE(StringTable::load(1234).has_value());
    EXPECT_EQ(StringTable::format(1234, {"x"}), "");
}
