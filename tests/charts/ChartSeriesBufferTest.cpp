/*
 * Pins down how ChartSeriesBuffer reads texts as numbers, stores them in time order, thins a long
 * history to a bounded size, and hands out segments and value ranges for a time span. Apart from
 * the parsing test, which needs no buffer, each test feeds a buffer of its own through append and
 * appendText and then queries it. Texts that are not numbers end up as gap points, and those gaps
 * are what later split the line into runs.
 */
#include "charts/ChartSeriesBuffer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

namespace {

struct NumberCase {
    const char* text;
    bool numeric;
    double value;
};

TEST(ChartSeriesBuffer, ReadsOnlyWholeTextsThatAreNumbers)
{
    const NumberCase cases[] = {
        {"42", true, 42},   {"  -3.5 ", true, -3.5}, {"+7", true, 7},        {".5", true, 0.5},
        {"5.", true, 5},    {"-110", true, -110},    {"\t12\r\n", true, 12}, {"", false, 0},
        {" ", false, 0},    {"abc", false, 0},       {"-85 dBm", false, 0},  {"1.2.3", false, 0},
        {"1e5", false, 0},  {"+", false, 0},         {"-", false, 0},        {".", false, 0},
        {"0x10", false, 0}, {"nan", false, 0},       {"inf", false, 0},      {"1,5", false, 0},
        {"+-1", false, 0},  {"1 2", false, 0},
    };
    // A decimal comma in the user's locale must not change how values read.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    // The C locale is process-wide, so the switch reaches number parsing anywhere in the program,
    // and "1.2.3", "5." and "1,5" are all read while it is in force.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    for (const NumberCase& c : cases) {
        const auto value = ChartSeriesBuffer::parseNumber(c.text);
        EXPECT_EQ(value.has_value(), c.numeric) << '"' << c.text << '"';
        // The optional is dereferenced only when it holds a value, so a wrongly rejected text
        // fails the check above instead of reading an empty optional.
        if (value && c.numeric) {
            EXPECT_DOUBLE_EQ(*value, c.value) << c.text;
        }
    }
    // The old name was copied into a std::string because a later setlocale call may overwrite the
    // text the first one returned. Restoring it keeps the change from reaching other tests.
    std::setlocale(LC_NUMERIC, previous.c_str());
}

TEST(ChartSeriesBuffer, HoldsAKnownSeriesAndBreaksItAtTexts)
{
    ChartSeriesBuffer buffer;
    buffer.appendText(1000, "1");
    buffer.appendText(2000, "2");
    buffer.appendText(3000, "no cell");
    buffer.appendText(4000, "searching"); // a run of texts is one gap
    buffer.appendText(5000, "3");
    buffer.appendText(6000, "4");
    // Arrives after 6000 but carries an earlier time. It is stored last with its time raised to
    // 6000, so the value 5 closes the second run and the times never step back.
    buffer.append(5500, 5); // a clock set back keeps the order

    ASSERT_EQ(buffer.points().size(), 6u);
    EXPECT_TRUE(buffer.points()[2].isGap());
    EXPECT_EQ(buffer.points()[5].timeMs, 6000);

    const auto runs = buffer.segments(0, 10000, 500);
    ASSERT_EQ(runs.size(), 2u);
    ASSERT_EQ(runs[0].size(), 2u);
    EXPECT_EQ(runs[0][1].timeMs, 2000);
    EXPECT_EQ(runs[0][1].value, 2);
    ASSERT_EQ(runs[1].size(), 3u);
    EXPECT_EQ(runs[1][0].value, 3);
    EXPECT_EQ(runs[1][2].value, 5);

    // Both ends count by time: 1 at 1000 lies outside, 2 at 2000 is the low, and 3 at exactly 5000
    // is still included as the high.
    const auto range = buffer.valueRange(1500, 5000);
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(range->first, 2);
    EXPECT_EQ(range->second, 3);
    EXPECT_FALSE(buffer.valueRange(2500, 4500).has_value()) << "only a gap lies there";
}

// A day at ten values a second: the buffer never outgrows its bound, keeps the newest values
// as they came, and keeps the extremes and the gaps of the thinned past.
TEST(ChartSeriesBuffer, ThinsADayWithinItsBoundKeepingPeaksGapsAndTheRecentPast)
{
    ChartSeriesBuffer buffer;
    const double day = 24 * 3600 * 1000.0;
    const double step = 100;
    const double spikeAt = 3 * 3600 * 1000.0;
    const double dipAt = 5 * 3600 * 1000.0;
    const double textAt = 7 * 3600 * 1000.0;
    std::size_t largest = 0;
    // All times are multiples of 100 held exactly in a double, so the equality tests against the
    // spike, dip and text times do hit. The loop makes 864,000 calls.
    for (double t = 0; t < day; t += step) {
        if (t == textAt) {
            buffer.appendText(t, "no service");
        } else {
            // The sine part stays between 10 and 90, which leaves 500 and -500 as the sole
            // extremes. Losing either one in thinning would change the range checked below.
            const double value = t == spikeAt ? 500 : t == dipAt ? -500 : 50 + 40 * std::sin(t / 60000.0);
            buffer.append(t, value);
        }
        // Measured after each call, because a buffer that overshoots and then thins itself would
        // look fine at the end.
        largest = std::max(largest, buffer.points().size());
    }
    EXPECT_LE(largest, buffer.capacity());
    EXPECT_GT(buffer.points().size(), buffer.capacity() / 4)
        << "thinning must not throw away more than it must";

    const auto& points = buffer.points();
    for (std::size_t i = 1; i < points.size(); ++i)
        ASSERT_LE(points[i - 1].timeMs, points[i].timeMs) << i;

    const auto range = buffer.valueRange(0, day);
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(range->first, -500);
    EXPECT_EQ(range->second, 500);
    EXPECT_EQ(buffer.segments(textAt - 3600000, textAt + 3600000, 200).size(), 2u)
        << "the text still breaks the line";

    // The newest points are the ones fed, one per step.
    const double last = day - step;
    // The last 1000 points cover 100 seconds. Each must sit exactly one step before the next, so a
    // single point thinned out here shifts the times and fails.
    for (std::size_t back = 0; back < 1000; ++back) {
        const ChartPoint& point = points[points.size() - 1 - back];
        ASSERT_EQ(point.timeMs, last - back * step);
        ASSERT_DOUBLE_EQ(point.value, 50 + 40 * std::sin(point.timeMs / 60000.0));
    }
}

TEST(ChartSeriesBuffer, SegmentsOfASpanKeepTheExtremesOfEachColumnAndReachItsEdges)
{
    ChartSeriesBuffer buffer;
    for (int i = 0; i < 10000; ++i)
        buffer.append(i, i % 7 == 0 ? -1 : i % 7);
    const int columns = 100;
    // Both ends fall between two samples, so the points at 2000 and 8001 lie outside the span and
    // are there to carry the line to its edges. The 6000 samples inside give 60 per column,
    // reduced to at most a low and a high each: 2 * 100 + 2 = 202 points.
    const auto runs = buffer.segments(2000.5, 8000.5, columns);
    ASSERT_EQ(runs.size(), 1u);
    const auto& run = runs.front();
    EXPECT_LE(run.size(), 2u * columns + 2);
    EXPECT_EQ(run.front().timeMs, 2000) << "the neighbour before the span";
    EXPECT_EQ(run.back().timeMs, 8001) << "the neighbour after the span";
    double low = 1e9;
    double high = -1e9;
    for (const ChartPoint& point : run) {
        low = std::min(low, point.value);
        high = std::max(high, point.value);
    }
    EXPECT_EQ(low, -1);
    EXPECT_EQ(high, 6);
    const auto after = buffer.segments(20000, 30000, columns);
    ASSERT_EQ(after.size(), 1u) << "a span after the data still gets the line's last point";
    ASSERT_EQ(after.front().size(), 1u);
    EXPECT_EQ(after.front().front().timeMs, 9999);
}

} // namespace
