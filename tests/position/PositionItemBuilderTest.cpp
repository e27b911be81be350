/*
 * Checks how PositionItemBuilder turns a gpsd report into items with text values. A report line
 * goes through GpsdReport::read and then itemsOf, and the resulting list is looked at in two ways:
 * as ordered ids through idsOf and as an id-to-value map through byId. Position reports are driven
 * by a table, while satellite counts, reports that give nothing and the blank items have tests of
 * their own. The last test calls formatRounded directly, with numbers and with values that have no
 * text. The tests share constant data only, so their order does not matter.
 */
#include "position/PositionItemBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

using Values = std::map<std::string, std::string>;

// The ids in the order itemsOf must give them for a TPV report. The vector comparison is sensitive
// to order, so a reordering in the builder fails here although the map comparison would still
// pass.
const std::vector<std::string> tpvIds = {"gps.fix",       "gps.lat",       "gps.lon",   "gps.alt_m",
                                         "gps.speed_kmh", "gps.track_deg", "gps.eph_m", "gps.time"};

// The items by id; every item must be a scalar and come once.
Values byId(const std::vector<PositionItem>& items)
{
    Values values;
    for (const PositionItem& item : items) {
        EXPECT_EQ(item.index, -1) << item.id;
        // emplace keeps the first value and returns false for an id it already holds, so a
        // repeated id is reported here instead of vanishing in the map.
        EXPECT_TRUE(values.emplace(item.id, item.value).second) << item.id << " delivered twice";
    }
    return values;
}

std::vector<std::string> idsOf(const std::vector<PositionItem>& items)
{
    std::vector<std::string> ids;
    for (const PositionItem& item : items)
        ids.push_back(item.id);
    return ids;
}

struct TpvItemsCase {
    const char* name;
    const char* line;
    Values values;
};

class TpvItems : public testing::TestWithParam<TpvItemsCase> {};

TEST_P(TpvItems, GiveEveryTpvItemOnceBlanksIncluded)
{
    const GpsdReport report = GpsdReport::read(GetParam().line);
    // ASSERT rather than EXPECT: item checks on a line that was read as another kind would only
    // bury the real reason.
    ASSERT_EQ(report.kind, GpsdReport::Kind::Tpv) << report.reason;
    const std::vector<PositionItem> items = PositionItemBuilder::itemsOf(report);
    EXPECT_EQ(idsOf(items), tpvIds);
    EXPECT_EQ(byId(items), GetParam().values);
}

// The numbers trace the conversion: 13.889 m/s times 3.6 is 50.0004, written as 50, and 0.0138 m/s
// is 0.04968 km/h, which rounds to 0. Coordinates keep seven decimals and the other numbers one,
// so a track of 359.96 becomes 360 and is not wrapped to 0. A field the report lacks still gives
// its item, with an empty value.
const TpvItemsCase tpvItemsCases[] = {
    {"ThreeDimensionalFix",
     R"({"class":"TPV","mode":3,"time":"2026-05-04T09:21:33.000Z","lat":52.516272333,"lon":13.377722167,)"
     R"("altHAE":82.300,"altMSL":37.800,"alt":37.800,"track":212.6900,"speed":13.889,"eph":4.690})",
     {{"gps.fix", "3D"},
      {"gps.lat", "52.5162723"},
      {"gps.lon", "13.3777222"},
      {"gps.alt_m", "37.8"},
      {"gps.speed_kmh", "50"},
      {"gps.track_deg", "212.7"},
      {"gps.eph_m", "4.7"},
      {"gps.time", "2026-05-04T09:21:33.000Z"}}},
    {"AltMslBeforeAlt",
     R"({"class":"TPV","mode":3,"altMSL":34.04,"alt":80.0,"altHAE":73.9})",
     {{"gps.fix", "3D"},
      {"gps.lat", ""},
      {"gps.lon", ""},
      {"gps.alt_m", "34"},
      {"gps.speed_kmh", ""},
      {"gps.track_deg", ""},
      {"gps.eph_m", ""},
      {"gps.time", ""}}},
    {"AltWhereAltMslIsMissing",
     R"({"class":"TPV","mode":2,"lat":-33.86880004,"lon":-0.00000004,"alt":-0.04,"speed":0.0138,"track":359.96})",
     {{"gps.fix", "2D"},
      {"gps.lat", "-33.8688"},
      {"gps.lon", "0"},
      {"gps.alt_m", "0"},
      {"gps.speed_kmh", "0"},
      {"gps.track_deg", "360"},
      {"gps.eph_m", ""},
      {"gps.time", ""}}},
    {"NoFixBlanksPositionAndMotionButKeepsTime",
     R"({"class":"TPV","mode":1,"time":"2026-05-04T09:20:01.000Z","lat":52.5,"lon":13.4,"alt":30,"speed":1,)"
     R"("track":90,"eph":5})",
     {{"gps.fix", "no fix"},
      {"gps.lat", ""},
      {"gps.lon", ""},
      {"gps.alt_m", ""},
      {"gps.speed_kmh", ""},
      {"gps.track_deg", ""},
      {"gps.eph_m", ""},
      {"gps.time", "2026-05-04T09:20:01.000Z"}}},
    {"UnknownModeIsNoFix",
     R"({"class":"TPV","mode":0,"lat":52.5})",
     {{"gps.fix", "no fix"},
      {"gps.lat", ""},
      {"gps.lon", ""},
      {"gps.alt_m", ""},
      {"gps.speed_kmh", ""},
      {"gps.track_deg", ""},
      {"gps.eph_m", ""},
      {"gps.time", ""}}},
};

// The case name becomes part of the test name, so it must be unique in the table and hold no
// spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Reports, TpvItems, testing::ValuesIn(tpvItemsCases),
                         [](const testing::TestParamInfo<TpvItemsCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(SkyItems, GiveTheSatellitesUsedOrNothingWhenTheReportHasNoCount)
{
    EXPECT_EQ(byId(PositionItemBuilder::itemsOf(GpsdReport::read(R"({"class":"SKY","nSat":14,"uSat":9})"))),
              (Values{{"gps.sats_used", "9"}}));
    // Without uSat the count is taken from the satellites marked as used. Two unused ones give 0,
    // which is a count and must not be treated like a missing one.
    EXPECT_EQ(byId(PositionItemBuilder::itemsOf(
                  GpsdReport::read(R"({"class":"SKY","satellites":[{"used":false},{"used":false}]})"))),
              (Values{{"gps.sats_used", "0"}}));
    // A report without a count gives no item at all rather than a blank one, so it delivers
    // nothing that could replace an earlier count.
    EXPECT_TRUE(PositionItemBuilder::itemsOf(GpsdReport::read(R"({"class":"SKY","hdop":0.9})")).empty());
}

TEST(OtherReports, GiveNoItems)
{
    EXPECT_TRUE(
        PositionItemBuilder::itemsOf(GpsdReport::read(R"({"class":"VERSION","release":"3.22"})")).empty());
    EXPECT_TRUE(PositionItemBuilder::itemsOf(GpsdReport::read(R"({"class":"TPV",)")).empty());
}

TEST(BlankItems, BlankEveryGpsItemOnce)
{
    const std::vector<PositionItem> items = PositionItemBuilder::blankItems();
    // Built from the TPV list plus the one SKY item, so blanking has to cover both kinds of
    // report, with the satellite count last.
    std::vector<std::string> expectedIds = tpvIds;
    expectedIds.push_back("gps.sats_used");
    EXPECT_EQ(idsOf(items), expectedIds);
    for (const auto& [id, value] : byId(items))
        EXPECT_EQ(value, "") << id;
}

struct RoundingCase {
    double value;
    int decimals;
    const char* text;
};

TEST(FormatRounded, WritesTheRoundedNumberTheShortestWay)
{
    // Trailing zeros go after rounding: 12.04 becomes 12.0 and then 12. A negative number that
    // rounds to zero loses its sign, as -0.04 does, and 1e20 is written out in digits without an
    // exponent.
    const RoundingCase cases[] = {
        {12.34, 1, "12.3"},
        {12.04, 1, "12"},
        {-0.46, 1, "-0.5"},
        {-0.04, 1, "0"},
        {-0.0, 1, "0"},
        {0.1 + 0.2, 1, "0.3"},
        {52.52000004, 7, "52.52"},
        {13.40495449, 7, "13.4049545"},
        {-179.99999996, 7, "-180"},
        {0.00000005, 7, "0.0000001"},
        {1e9, 7, "1000000000"},
        {123456789.98765432, 7, "123456789.9876543"},
        {1e20, 1, "100000000000000000000"},
    };
    for (const RoundingCase& c : cases)
        EXPECT_EQ(PositionItemBuilder::formatRounded(c.value, c.decimals), c.text)
            << c.value << " to " << c.decimals;
    // No value, infinity and NaN have no decimal text and come out as the same empty string that
    // marks a blank item.
    EXPECT_EQ(PositionItemBuilder::formatRounded(std::nullopt, 1), "");
    EXPECT_EQ(PositionItemBuilder::formatRounded(std::numeric_limits<double>::infinity(), 1), "");
    EXPECT_EQ(PositionItemBuilder::formatRounded(std::nan(""), 7), "");
}

} // namespace
