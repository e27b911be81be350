/*
 * Checks that commandLineWords splits a command text at blanks and tabs and lets double quotes
 * hold a word together.
 */
#include "platform/CommandLineWords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(CommandLineWords, blanksSeparateAndQuotesGroupWithoutAShell)
{
    using Words = std::vector<std::string>;
    EXPECT_EQ(commandLineWords("duvik.exe quenlormode com 3 N 115200"),
              (Words{"duvik.exe", "quenlormode", "com", "3", "N", "115200"}));
    EXPECT_EQ(commandLineWords("obrin.exe -i \"/tmp/my dir/pco.ini\""),
              (Words{"obrin.exe", "-i", "/tmp/my dir/pco.ini"}));
    // An empty pair of quotes still makes a word, and characters special to a shell stay plain
    // text.
    EXPECT_EQ(commandLineWords("  a\t\"\"  b;rm -rf $HOME `x` | y  "),
              (Words{"a", "", "b;rm", "-rf", "$HOME", "`x`", "|", "y"}));
    EXPECT_TRUE(commandLineWords("   ").empty());
}
