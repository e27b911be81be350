/*
 * Runs each home-MCC text through parseHomeMccs and compares the whole list, so the order of the
 * entries counts as well.
 */
#include "watch/CellWatchSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct HomeMccCase {
    const char* text;
    std::vector<std::string> mccs;
};

class HomeMccList : public testing::TestWithParam<HomeMccCase> {};

TEST_P(HomeMccList, SplitsAtCommasIgnoringBlanksAndEmptyEntries)
{
    EXPECT_EQ(CellWatchSettings::parseHomeMccs(GetParam().text), GetParam().mccs);
}

// "262, 263 ,,264" splits into four parts: " 263 " loses its blanks and the empty third part is
// dropped, leaving three.
INSTANTIATE_TEST_SUITE_P(Texts, HomeMccList,
                         testing::Values(HomeMccCase{"262, 263 ,,264", {"262", "263", "264"}},
                                         HomeMccCase{"262", {"262"}}, HomeMccCase{"", {}},
                                         HomeMccCase{" , ,", {}},
                                         HomeMccCase{"\t310 ,311\t", {"310", "311"}}));

} // namespace
