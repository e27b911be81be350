#include "gui/ColorNames.h"

#include <gtest/gtest.h>

TEST(ColorNames, parsesNamesAndNumberTriples)
{
    struct Case {
        const char* text;
        COLORREF expected;
    };
    const Case cases[] = {
        {"white", RGB(255, 255, 255)},
        {"black", RGB(0, 0, 0)},
        {"blue", RGB(0, 0, 255)},
        {"green", RGB(0, 255, 0)},
        {"red", RGB(255, 0, 0)},
        {"yellow", RGB(255, 255, 0)},
        {"magenta", RGB(255, 0, 255)},
        {"cyan", RGB(0, 255, 255)},
        {"orange", RGB(255, 165, 0)},
        {"redorange", RGB(255, 69, 0)},
        {"purple", RGB(160, 32, 240)},
        {"greenblue", RGB(46, 139, 87)},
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
    const QColor colour = ColorNames::toQColor(RGB(160, 32, 240));
    EXPECT_EQ(colour, QColor(160, 32, 240));
    EXPECT_EQ(ColorNames::fromQColor(QColor(46, 139, 87)), RGB(46, 139, 87));
}
