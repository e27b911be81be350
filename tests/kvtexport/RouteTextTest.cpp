// The texts routes are written with: XML that stays well-formed whatever bytes a value holds,
// times across day boundaries, KML's colour order.

#include "kvtexport/RouteText.h"

#include <gtest/gtest.h>

namespace {

TEST(RouteTextTest, xmlEscapesMarkupAndKeepsEveryByteWellFormed)
{
    struct Case {
        std::string text;
        std::string xml;
    };
    const std::vector<Case> cases{
        {"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c&apos;"},
        {"tab\there\nnew", "tab\there\nnew"},
        {"\xC3\xBC ok", "\xC3\xBC ok"},                 // UTF-8 stays
        {std::string("nul\0x", 5), "nul\xEF\xBF\xBDx"}, // XML 1.0 has no control bytes
        {"\x01", "\xEF\xBF\xBD"},
        {"\xFF", "\xC3\xBF"}, // a stray byte, read as Latin-1
        {"\xC3", "\xC3\x83"}, // a sequence cut short
        {"\xE2\x82", "\xC3\xA2\xC2\x82"},
    };
    for (const Case& c : cases) {
        std::string out;
        RouteText::appendXml(out, c.text);
        EXPECT_EQ(out, c.xml) << testing::PrintToString(c.text);
    }
}

TEST(RouteTextTest, isoTimesCutToMillisecondsAcrossDaysAndBefore1970)
{
    RouteText text;
    struct Case {
        std::int64_t unixUs;
        const char* iso;
    };
    for (const Case& c : {Case{1797577200000000, "2026-12-18T07:00:00.000Z"},
                          Case{1797638399999999, "2026-12-18T23:59:59.999Z"},
                          Case{1797638400000000, "2026-12-19T00:00:00.000Z"},
                          Case{1797577200123999, "2026-12-18T07:00:00.123Z"},
                          Case{0, "1970-01-01T00:00:00.000Z"}, Case{-1000, "1969-12-31T23:59:59.999Z"}}) {
        std::string out;
        text.appendIsoTime(out, c.unixUs);
        EXPECT_EQ(out, c.iso) << c.unixUs;
    }
}

TEST(RouteTextTest, coloursAreNormalisedAndTurnedIntoKmlOrder)
{
    EXPECT_EQ(RouteText::normalisedColour("#A0b1C2"), "#a0b1c2");
    EXPECT_EQ(RouteText::normalisedColour("#a0b1c"), "");
    EXPECT_EQ(RouteText::normalisedColour("a0b1c2f"), "");
    EXPECT_EQ(RouteText::normalisedColour("#a0b1cg"), "");
    EXPECT_EQ(RouteText::kmlColour("#112233"), "ff332211");
}

} // namespace
