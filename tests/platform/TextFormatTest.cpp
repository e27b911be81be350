/*
 * Checks printf-style formatting into a limited buffer, where the limit includes the terminating
 * null: limit 5 keeps four characters and limit 1 none.
 */
#include "platform/TextFormat.h"

#include <gtest/gtest.h>

TEST(TextFormat, formatsLikePrintfAndCutsAtTheBufferLimit)
{
    EXPECT_EQ(TextFormat::format(100, "%3.3f|%d|%s", 1234.5678, -5, "x"), "1234.568|-5|x");
    EXPECT_EQ(TextFormat::format(5, "%s", "abcdefgh"), "abcd");
    EXPECT_EQ(TextFormat::format(1, "%s", "abc"), "");
    const std::string longText(250000, 'y');
    EXPECT_EQ(TextFormat::format(100000, "%s", longText.c_str()).size(), 99999u);
}
