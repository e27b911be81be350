/*
 * Checks that outputFileNameFor puts "_d" before the last dot of the file name, or at its end when
 * it has no dot.
 */
#include "pdscope/OutputFileName.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

TEST(OutputFileName, insertsBeforeLastDotOfTheFileName)
{
    // Dots in the folder part do not count, so "./trace" gets the suffix at its end, while the
    // leading dot of ".hidden" does count.
    const std::pair<std::string, std::string> cases[] = {
        {"trace.txt", "trace_d.txt"},
        {"trace.log", "trace_d.log"},
        {"a.b.c", "a.b_d.c"},
        {"trace.", "trace_d."},
        {".hidden", "_d.hidden"},
        {"trace", "trace_d"},
        {"logs/run.2/trace.txt", "logs/run.2/trace_d.txt"},
        {"logs/run.2/trace", "logs/run.2/trace_d"},
        {"./trace", "./trace_d"},
        {"../trace", "../trace_d"},
        {"", "_d"},
    };
    for (const auto& [input, output] : cases)
        EXPECT_EQ(outputFileNameFor(input), output) << input;
}

TEST(OutputFileName, longNamesAreKeptWhole)
{
    const std::string stem(500, 'n');
    EXPECT_EQ(outputFileNameFor("dir/" + stem + ".txt"), "dir/" + stem + "_d.txt");
}

} // namespace
