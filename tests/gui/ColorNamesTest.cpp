/*
 * Checks how colour texts from a definition become COLORREF values and how these convert to and
 * from QColor. A text is either one of the fixed names or three numbers with commas between them.
 * The colour passed in starts as RGB(9, 9, 9), so a parser that reports success without writing,
 * or writes although it fails, is noticed.
 */
#include "gui/ColorNames.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>

// The twelve names each give a colour of their own; white and the names that do not tell their
// values are checked against the design's values.
TEST(ColorNames, theTwelveNamesGiveTwelveDifferentColours)
{
    const char* const names[] = {"white",   "black", "blue",   "green",     "red",    "yellow",
                                 "magenta", "cyan",  "orange", "redorange", "purple", "greenblue"};
    std::set<COLORREF> colours;
    for (const char* name : names) {
        COLORREF colour = RGB(9, 9, 9);
        EXPECT_TRUE(ColorNames::parseColour(name, colour)) << name;
        colours.insert(colour);
    }
    // The set drops duplicates, so its size equals the number of names only if no two share a
    // colour.
    EXPECT_EQ(colours.size(), std::size(names));

    struct Anchor {
        const char* name;
        COLORREF expected;
    };
    for (const Anchor& anchor :
         {Anchor{"white", RGB(255, 255, 255)}, Anchor{"orange", RGB(255, 165, 0)},
          Anchor{"purple", RGB(160, 32, 240)}, Anchor{"greenblue", RGB(46, 139, 87)}}) {
        COLORREF colour = RGB(9, 9, 9);
        ASSERT_TRUE(ColorNames::parseColour(anchor.name, colour)) << anchor.name;
        EXPECT_EQ(colour, anchor.expected) << anchor.name;
    }
}

TEST(ColorNames, parsesNumberTriples)
{
    struct Case {
        const char* text;
        COLORREF expected;
    };
    // Numbers out of range wrap instead of failing: 256 is 0x100, whose low byte is 0; -1 ends in
    // 0xFF; 4294967551 is 2^32 + 255 and gives 255.
    const Case cases[] = {
        {"255,0,0", RGB(255, 0, 0)},
        {"0xff,0,0", RGB(255, 0, 0)},
        {"0XFF,0x0,0", RGB(255, 0, 0)},
        {"255, 0, 0", RGB(255, 0, 0)}, // blanks before a number are skipped
        {" \t1,2,3", RGB(1, 2, 3)},
        {"256,0,0", RGB(0, 0, 0)}, // low 8 bits only
        {"-1,0,0", RGB(255, 0, 0)},
        {"4294967551,0,0", RGB(255, 0, 0)},
        {"100000000000000000000000,0,0", RGB(0, 0, 0)}, // 10^23 is a multiple of 256
        {"+10,-0,010", RGB(10, 0, 8)},                  // a leading 0 means octal
        {"0,0,255,99", RGB(0, 0, 255)},                 // text after the third number is ignored
        {"1,2,3 dBm", RGB(1, 2, 3)},
    };
    for (const Case& c : cases) {
        COLORREF colour = RGB(9, 9, 9);
        EXPECT_TRUE(ColorNames::parseColour(c.text, colour)) << c.text;
        EXPECT_EQ(colour, c.expected) << c.text;
    }
}

TEST(ColorNames, rejectsEverythingElseAndLeavesTheColourAlone)
{
    // Names must match exactly, with no blanks around them, although blanks before a number are
    // fine. A blank between a number and its comma is not, nor one after a sign. In "08" the
    // leading 0 means octal, so the number ends before the 8 and no comma follows.
    const char* const texts[] = {
        "Red",      "RED",    " red",    "red ",  "pink",   "",       "255,0",  "255",
        "255 ,0,0", "1,,2,3", "- 1,2,3", "a,b,c", "08,1,2", "0x,1,2", ",1,2,3",
    };
    for (const char* text : texts) {
        COLORREF colour = RGB(9, 9, 9);
        EXPECT_FALSE(ColorNames::parseColour(text, colour)) << '"' << text << '"';
        EXPECT_EQ(colour, RGB(9, 9, 9)) << '"' << text << '"';
    }
}

TEST(ColorNames, convertsToQtColoursChannelByChannel)
{
    // The three channels differ, so an exchange of red and blue would show.
    const QColor colour = ColorNames::toQColor(RGB(160, 32, 240));
    EXPECT_EQ(colour, QColor(160, 32, 240));
    EXPECT_EQ(ColorNames::fromQColor(QColor(46, 139, 87)), RGB(46, 139, 87));
}
