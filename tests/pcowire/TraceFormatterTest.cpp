/*
 * Checks a printf-like formatter that takes typed arguments and refuses a conversion whose
 * argument does not fit it. The small helpers build arguments of the three kinds, and a table row
 * pairs a format with them and the expected status and text. Accepted and refused formats run
 * through the same test body. Separate tests cover the output limit, where the text is cut without
 * an error but later conversions are still checked.
 */
#include "pcowire/TraceFormatter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using Status = TraceFormatter::Status;

// Leaves the kind at its default, so these tests also rely on a fresh TraceArgument counting as an
// integer.
TraceArgument integer(std::uint32_t value)
{
    TraceArgument argument;
    argument.integer = value;
    return argument;
}

TraceArgument real(double value)
{
    TraceArgument argument;
    argument.kind = TraceArgument::Kind::Real;
    argument.real = value;
    return argument;
}

// The view must be followed by a NUL, as text arguments inside a trace are.
TraceArgument text(const char* value)
{
    TraceArgument argument;
    argument.kind = TraceArgument::Kind::Text;
    argument.text = value;
    return argument;
}

struct FormatCase {
    const char* name;
    const char* format;
    std::vector<TraceArgument> arguments;
    Status status;
    const char* text; // checked when the status is Ok
};

// Test names in ctest show the case name rather than the bytes of the row.
void PrintTo(const FormatCase& c, std::ostream* out)
{
    *out << c.name;
}

class TraceFormatterTest : public testing::TestWithParam<FormatCase> {};

TEST_P(TraceFormatterTest, formatsMatchingArgumentsAsPrintfAndRefusesTheRest)
{
    const FormatCase& c = GetParam();
    // The old content must be replaced; a formatter that appended to it would fail the comparison
    // below.
    std::string out = "left over";
    EXPECT_EQ(TraceFormatter::format(out, c.format, c.arguments, 65535), c.status);
    // For a refusal the status alone is compared, so the rows leave their text empty and the
    // content of out stays unspecified.
    if (c.status == Status::Ok) {
        EXPECT_EQ(out, c.text);
    }
}

// Lengths follow 32-bit rules whatever the host uses: 0xffffffff as %ld is -1, and %hd keeps the
// low half of 0x12345678, 0x5678 or 22136. A negative star width aligns left, so -4 with 7 gives
// "7" and three blanks, and a negative star precision counts as absent, giving 0.500000. Pointers
// print as eight uppercase hex digits without a prefix, unlike the usual %p of Linux. Surplus
// arguments are ignored.
INSTANTIATE_TEST_SUITE_P(
    Matching, TraceFormatterTest,
    testing::Values(
        FormatCase{
            "signed", "%d %i", {integer(static_cast<std::uint32_t>(-5)), integer(7)}, Status::Ok, "-5 7"},
        FormatCase{"flagsAndWidths",
                   "%5d|%-5d|%05d|%+d|% d",
                   {integer(42), integer(42), integer(42), integer(42), integer(42)},
                   Status::Ok,
                   "   42|42   |00042|+42| 42"},
        FormatCase{"unsignedForms",
                   "%u %x %X %o %#x",
                   {integer(4294967295u), integer(255), integer(255), integer(8), integer(255)},
                   Status::Ok,
                   "4294967295 ff FF 10 0xff"},
        FormatCase{"shortAndCharLengths",
                   "%hd %hhu %hx %hhd",
                   {integer(0x12345678), integer(0x1ff), integer(0x12345678), integer(0xff)},
                   Status::Ok,
                   "22136 255 5678 -1"},
        FormatCase{"longIs32Bits",
                   "%ld %lu %zu %I32d",
                   {integer(0xffffffff), integer(0xffffffff), integer(3), integer(4)},
                   Status::Ok,
                   "-1 4294967295 3 4"},
        FormatCase{"starWidthAndPrecision",
                   "%*d|%*d|%.*d|%.*f",
                   {integer(6), integer(42), integer(static_cast<std::uint32_t>(-4)), integer(7), integer(3),
                    integer(5), integer(static_cast<std::uint32_t>(-1)), real(0.5)},
                   Status::Ok,
                   "    42|7   |005|0.500000"},
        FormatCase{"zeroPrecisionZero", "[%.0d]", {integer(0)}, Status::Ok, "[]"},
        FormatCase{"strings",
                   "%.3s|%5s|%-5s|",
                   {text("abcdef"), text("ab"), text("ab")},
                   Status::Ok,
                   "abc|   ab|ab   |"},
        FormatCase{"characters", "%c%c%3c", {integer('o'), integer('k'), integer('!')}, Status::Ok, "ok  !"},
        FormatCase{"reals",
                   "%f %.1e %g %G %lf %Lf %8.3f",
                   {real(2.5), real(2.5), real(2.5), real(1e-10), real(-1), real(0.25), real(3.14159)},
                   Status::Ok,
                   "2.500000 2.5e+00 2.5 1E-10 -1.000000 0.250000    3.142"},
        FormatCase{"pointers",
                   "%p|%12p|%-12p|",
                   {integer(0x1234), integer(0xabcdef01), integer(1)},
                   Status::Ok,
                   "00001234|    ABCDEF01|00000001    |"},
        FormatCase{"percentAndExtraArguments", "100%%", {integer(1)}, Status::Ok, "100%"}),
    [](const testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

// ArgumentFault marks a known conversion that the arguments cannot serve, and Malformed a format
// that cannot be read as a conversion. An integer given to %s must never be followed as an
// address. The 64-bit forms are refused even when two integers are supplied, as for %lld, and %n
// is refused because in printf it writes through its argument.
INSTANTIATE_TEST_SUITE_P(
    Refused, TraceFormatterTest,
    testing::Values(FormatCase{"integerAsString", "%s", {integer(0x41414141)}, Status::ArgumentFault, ""},
                    FormatCase{"realAsInteger", "%d", {real(1)}, Status::ArgumentFault, ""},
                    FormatCase{"integerAsReal", "%f", {integer(1)}, Status::ArgumentFault, ""},
                    FormatCase{"textAsInteger", "%x", {text("a")}, Status::ArgumentFault, ""},
                    FormatCase{"textAsCharacter", "%c", {text("a")}, Status::ArgumentFault, ""},
                    FormatCase{
                        "sixtyFourBitInteger", "%lld", {integer(1), integer(0)}, Status::ArgumentFault, ""},
                    FormatCase{"intmaxInteger", "%jd", {integer(1)}, Status::ArgumentFault, ""},
                    FormatCase{"msvcSixtyFourBits", "%I64u", {integer(1)}, Status::ArgumentFault, ""},
                    FormatCase{"wideString", "%ls", {text("a")}, Status::ArgumentFault, ""},
                    FormatCase{"missingArgument", "%d and %d", {integer(1)}, Status::ArgumentFault, ""},
                    FormatCase{"noArgumentsAtAll", "%s", {}, Status::ArgumentFault, ""},
                    FormatCase{"realWidth", "%*d", {real(3), integer(1)}, Status::ArgumentFault, ""},
                    FormatCase{"countConversion", "ab%n", {integer(0)}, Status::ArgumentFault, ""},
                    FormatCase{"percentAtEnd", "50%", {}, Status::Malformed, ""},
                    FormatCase{"unknownConversion", "%y", {integer(1)}, Status::Malformed, ""},
                    FormatCase{"widthWithoutConversion", "%5", {integer(1)}, Status::Malformed, ""},
                    FormatCase{"groupingFlag", "%'d", {integer(1)}, Status::Malformed, ""}),
    [](const testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

TEST(TraceFormatterLimitTest, cutsTheTextAtTheLimit)
{
    std::string out;
    // Three letters and five digits fill the limit of 8, so the cut falls inside the string
    // argument. Being cut is no error, and the status stays Ok.
    EXPECT_EQ(TraceFormatter::format(out, "abc%sdef%d", {text("0123456789"), integer(5)}, 8), Status::Ok);
    EXPECT_EQ(out, "abc01234");
}

TEST(TraceFormatterLimitTest, hugeWidthsAndPrecisionsGiveTheVisibleStartQuickly)
{
    std::string out;
    // The width is the largest 32-bit int. The number would stand at the far right, so the first
    // 20 characters are blanks; building the full field would need about 2 GB.
    EXPECT_EQ(TraceFormatter::format(out, "%2147483647d", {integer(42)}, 20), Status::Ok);
    EXPECT_EQ(out, std::string(20, ' '));
    EXPECT_EQ(TraceFormatter::format(out, "%-2147483647d|", {integer(42)}, 20), Status::Ok);
    // Aligned left, the number comes first and 18 blanks fill up the 20 characters. The bar after
    // the field is never reached.
    EXPECT_EQ(out, "42" + std::string(18, ' '));
    EXPECT_EQ(TraceFormatter::format(out, "%.99999999d", {integer(7)}, 20), Status::Ok);
    // Precision pads an integer with leading zeros, so the 7 lies far beyond the cut.
    EXPECT_EQ(out, std::string(20, '0'));
    EXPECT_EQ(TraceFormatter::format(out, "%.99999999f", {real(1.5)}, 65535), Status::Ok);
    ASSERT_EQ(out.size(), 65535u);
    EXPECT_EQ(out.substr(0, 6), "1.5000");
    // Index 3 is the first character after "1.5", and from there up to the cut there may be
    // nothing but zeros.
    EXPECT_EQ(out.find_first_not_of('0', 3), std::string::npos);
}

TEST(TraceFormatterLimitTest, checksConversionsBeyondAFullText)
{
    std::string out;
    // The 30-wide field already exceeds the limit of 10, yet the integer given to %s must still be
    // noticed. Whether a format is accepted therefore does not depend on the limit.
    EXPECT_EQ(TraceFormatter::format(out, "%30d%s", {integer(1), integer(2)}, 10), Status::ArgumentFault);
}

} // namespace
