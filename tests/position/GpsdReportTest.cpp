/*
 * Feeds single lines to GpsdReport::read() and checks the kind of report, the extracted fields or
 * the reason for refusal. Tables of cases drive parameterised tests for TPV, SKY and malformed
 * lines, while a plain loop covers the other classes. A field that is missing or unusable leaves
 * the report valid with that field empty, whereas a broken line makes the whole report NotAReport.
 */
#include "position/GpsdReport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Kind = GpsdReport::Kind;

struct TpvCase {
    // Becomes the test's name through the generator at the instantiation, so it must be unique
    // within the table and free of blanks and punctuation.
    const char* name;
    std::string line;
    GpsdTpv fields;
};

class TpvReading : public testing::TestWithParam<TpvCase> {};

TEST_P(TpvReading, TakesTheFieldsGpsdSent)
{
    const GpsdReport report = GpsdReport::read(GetParam().line);
    ASSERT_EQ(report.kind, Kind::Tpv) << report.reason;
    EXPECT_EQ(report.className, "TPV");
    // Compares all fields at once, so a value that the line does not supply must be left empty and
    // not filled with a zero.
    EXPECT_EQ(report.tpv, GetParam().fields);
}

// The expected values stand in the order mode, latitude, longitude, altMSL, alt, speed, track, eph
// and time, with {} for a missing one. A mode that is text, fractional or out of range becomes 0.
// Among the huge numbers 1e9 is kept but -2e9 is dropped, so the limit on magnitude lies between
// them. Latitude 0 is a real value and must not count as missing.
const TpvCase tpvCases[] = {
    {"ThreeDimensionalFix",
     R"({"class":"TPV","device":"/dev/ttyACM0","mode":3,"time":"2026-05-04T09:21:33.000Z","leapseconds":18,)"
     R"("ept":0.005,"lat":52.516272333,"lon":13.377722167,"altHAE":82.300,"altMSL":37.800,"alt":37.800,)"
     R"("epx":3.035,"epy":3.558,"epv":8.510,"track":212.6900,"magtrack":216.8051,"magvar":4.1,)"
     R"("speed":0.028,"climb":0.000,"eps":7.12,"epc":17.02,"geoidSep":44.500,"eph":4.690,"sep":9.870})",
     {3, 52.516272333, 13.377722167, 37.8, 37.8, 0.028, 212.69, 4.69, "2026-05-04T09:21:33.000Z"}},
    {"NoFixYet",
     R"({"class":"TPV","device":"/dev/ttyACM0","mode":1,"time":"2026-05-04T09:20:01.000Z","ept":0.005})",
     {1, {}, {}, {}, {}, {}, {}, {}, "2026-05-04T09:20:01.000Z"}},
    {"OlderGpsdWithoutAltMsl",
     R"({"class":"TPV","tag":"GGA","device":"/dev/pts/4","mode":3,"time":"2017-10-04T08:01:12.000Z",)"
     R"("ept":0.005,"lat":46.498204497,"lon":7.568061439,"alt":1327.689,"epx":15.319,"epy":17.054,)"
     R"("epv":124.484,"track":10.3797,"speed":0.091,"climb":-0.085,"eps":34.11,"epc":248.97})",
     {3, 46.498204497, 7.568061439, {}, 1327.689, 0.091, 10.3797, {}, "2017-10-04T08:01:12.000Z"}},
    {"TwoDimensionalFixWithoutTime",
     R"({"class":"TPV","mode":2,"lat":-33.8688,"lon":151.2093,"eph":25})",
     {2, -33.8688, 151.2093, {}, {}, {}, {}, 25.0, {}}},
    {"NumbersAsTextsCountAsMissing",
     R"({"class":"TPV","mode":"3","lat":"52.5","lon":null,"speed":true,"track":[1],"time":12})",
     {0, {}, {}, {}, {}, {}, {}, {}, {}}},
    {"ModeOutsideItsRangeIsUnknown",
     R"({"class":"TPV","mode":7,"lat":1.5})",
     {0, 1.5, {}, {}, {}, {}, {}, {}, {}}},
    {"FractionalModeIsUnknown", R"({"class":"TPV","mode":2.5})", {0, {}, {}, {}, {}, {}, {}, {}, {}}},
    {"HugeNumbersCountAsMissing",
     R"({"class":"TPV","mode":3,"lat":1e300,"lon":-2e9,"alt":1e9,"speed":123456789012345678901234567890})",
     {3, {}, {}, {}, 1e9, {}, {}, {}, {}}},
    {"CarriageReturnOfTheLineEnd",
     "{\"class\":\"TPV\",\"mode\":2,\"lat\":0,\"lon\":-0.5}\r",
     {2, 0.0, -0.5, {}, {}, {}, {}, {}, {}}},
};

INSTANTIATE_TEST_SUITE_P(Lines, TpvReading, testing::ValuesIn(tpvCases),
                         [](const testing::TestParamInfo<TpvCase>& info) {
                             return std::string(info.param.name);
                         });

struct SkyCase {
    const char* name;
    std::string line;
    // Empty means that the line tells nothing about use, which differs from a count of 0.
    std::optional<int> satellitesUsed;
};

class SkyReading : public testing::TestWithParam<SkyCase> {};

TEST_P(SkyReading, CountsTheSatellitesUsed)
{
    const GpsdReport report = GpsdReport::read(GetParam().line);
    ASSERT_EQ(report.kind, Kind::Sky) << report.reason;
    EXPECT_EQ(report.sky.satellitesUsed, GetParam().satellitesUsed);
}

// A valid uSat is taken even when the flags disagree: 2 wins over three used satellites. Without
// it, or with a negative one, the entries whose "used" is the boolean true are counted; a missing
// flag, the text "true" and the number 1 add nothing. An empty array gives 0, but no array at all
// gives no count.
const SkyCase skyCases[] = {
    {"UsedCountGiven",
     R"({"class":"SKY","device":"/dev/ttyACM0","xdop":0.54,"ydop":0.76,"vdop":1.34,"tdop":0.85,"hdop":0.93,)"
     R"("gdop":1.83,"pdop":1.62,"nSat":14,"uSat":9})",
     9},
    {"UsedCountWinsOverTheFlags",
     R"({"class":"SKY","uSat":2,"satellites":[{"PRN":1,"used":true},{"PRN":2,"used":true},{"PRN":3,"used":true}]})",
     2},
    {"UsedFlagsCounted",
     R"({"class":"SKY","device":"/dev/pts/4","satellites":[{"PRN":5,"el":40,"az":80,"ss":38,"used":true},)"
     R"({"PRN":7,"el":12,"az":200,"ss":21,"used":false},{"PRN":13,"el":64,"az":301,"ss":44,"used":true},)"
     R"({"PRN":30,"el":5,"az":12,"ss":0})"
     "]}",
     2},
    {"FlagsThatAreNoBooleansDoNotCount",
     R"({"class":"SKY","satellites":[{"used":"true"},{"used":1},7,null,{"used":true}]})", 1},
    {"EmptySkyView", R"({"class":"SKY","satellites":[]})", 0},
    {"InvalidUsedCountFallsBackToTheFlags", R"({"class":"SKY","uSat":-1,"satellites":[{"used":true}]})", 1},
    {"DopsOnly", R"({"class":"SKY","hdop":1.2,"pdop":2.1})", std::nullopt},
    {"SatellitesThatAreNoArray", R"({"class":"SKY","satellites":{"used":true}})", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Lines, SkyReading, testing::ValuesIn(skyCases),
                         [](const testing::TestParamInfo<SkyCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(OtherReports, AreWellFormedButCarryNoFields)
{
    // The last line has the class in small letters, which shows that class names are matched by
    // case: "tpv" is not read as a TPV.
    for (
        const char* line : {
            R"({"class":"VERSION","release":"3.22","rev":"3.22","proto_major":3,"proto_minor":14})",
            R"({"class":"DEVICES","devices":[{"class":"DEVICE","path":"/dev/pts/4","activated":"2026-05-04T09:20:00.000Z","native":0,"bps":4800,"parity":"N","stopbits":1,"cycle":1.00}]})",
            R"({"class":"WATCH","enable":true,"json":true,"nmea":false,"raw":0,"scaled":false,"timing":false,"split24":false,"pps":false})",
            R"({"class":"tpv","mode":3,"lat":1})",
        }) {
        const GpsdReport report = GpsdReport::read(line);
        EXPECT_EQ(report.kind, Kind::Other) << line;
        EXPECT_FALSE(report.className.empty()) << line;
        EXPECT_TRUE(report.reason.empty()) << line;
    }
}

struct MalformedCase {
    const char* name;
    std::string line;
    // A part of the expected reason, searched for within the text, so the wording around it may
    // change.
    const char* reasonHolds;
};

class MalformedLine : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedLine, IsNotAReportAndSaysWhy)
{
    const GpsdReport report = GpsdReport::read(GetParam().line);
    EXPECT_EQ(report.kind, Kind::NotAReport);
    EXPECT_NE(report.reason.find(GetParam().reasonHolds), std::string::npos) << report.reason;
}

std::string nested(int depth)
{
    // nested(2) gives [[]]. The brackets balance, so depth is what can make it unreadable; at 5000
    // levels its 10000 characters stay well below the length limit.
    return std::string(depth, '[') + std::string(depth, ']');
}

// A well-formed TPV padded with blanks to the given length.
std::string paddedTpv(std::size_t length)
{
    std::string line = R"({"class":"TPV","mode":3,"lat":52.5})";
    // The blanks go in after the opening brace, where JSON allows them. The length must not be
    // below the 35 characters of the line itself, as the unsigned subtraction would wrap to a huge
    // count.
    line.insert(1, length - line.size(), ' ');
    return line;
}

// A number beyond the range of a double, such as 1e999, spoils the whole line, while 1e300 in the
// TPV table merely loses its field. A top-level array parses but is no object; a top-level text is
// already refused as JSON. The binary noise has its length given, because it begins with a null
// byte that would otherwise end the string.
const MalformedCase malformedCases[] = {
    {"Empty", "", "not JSON"},
    {"CutOff", R"({"class":"TPV","mode":3,"lat":52.5)", "not JSON"},
    {"TrailingGarbage", R"({"class":"TPV","mode":3} {"class":"SKY"})", "not JSON"},
    {"NotJsonAtAll", "GPSD,O=?", "not JSON"},
    {"BinaryNoise", std::string("\x00\xff\x7f{\x01", 5), "not JSON"},
    {"InfiniteNumber", R"({"class":"TPV","mode":3,"lat":1e999})", "not JSON"},
    {"DeepNesting", nested(5000), "not JSON"},
    {"Array", R"([{"class":"TPV","mode":3}])", "not a JSON object"},
    {"TopLevelText", R"("TPV")", "not JSON"},
    {"NoClass", R"({"mode":3,"lat":52.5})", "no \"class\""},
    {"ClassIsNoText", R"({"class":7,"mode":3})", "no \"class\""},
    {"LongerThan64KiB", paddedTpv(GpsdReport::kMaxLineLength + 1), "longer than 65536"},
};

INSTANTIATE_TEST_SUITE_P(Lines, MalformedLine, testing::ValuesIn(malformedCases),
                         [](const testing::TestParamInfo<MalformedCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(LineLength, ALineOfExactly64KiBIsStillRead)
{
    // Together with the malformed case one byte longer, this fixes the limit as inclusive: 65536
    // characters are read and 65537 refused.
    const GpsdReport report = GpsdReport::read(paddedTpv(GpsdReport::kMaxLineLength));
    ASSERT_EQ(report.kind, Kind::Tpv) << report.reason;
    EXPECT_EQ(report.tpv.latitude, 52.5);
}

} // namespace
