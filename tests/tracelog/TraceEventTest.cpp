/*
 * Pins down what a trace event is stamped with and how it is turned into text and colour.
 * Construction stamps an event with a sequence number, the time and the creating thread's id; the
 * rendering tests overwrite these public fields to get fixed results. Tables of cases cover the
 * row formats, the colour of each event class and the texts for system error codes. The stamp
 * tests check that the event classes share one sequence, also when two threads create events at
 * once.
 */
#include "tracelog/TraceComment.h"
#include "tracelog/TraceError.h"
#include "tracelog/TraceFormatComment.h"
#include "tracelog/TraceFormatMessage.h"
#include "tracelog/TraceHistory.h"
#include "tracelog/TraceNote.h"

#include "res/StringTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using EventFactory = std::function<std::unique_ptr<TraceEvent>()>;

// Builds the time in the local zone, so the rendered hour is the same wherever the tests run. Rows
// show no date, so the day does not matter.
std::time_t localTimeOfDay(int hour, int minute, int second)
{
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 14;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // A negative value leaves it to mktime to find out whether daylight saving time applies.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

// The name becomes part of the test's name, where googletest accepts letters and digits but no
// blanks. An index of -1 means no index; 0 is a real one and is printed.
struct RenderingCase {
    const char* name;
    int sequence;
    int index;
    std::uint32_t threadId;
    std::string text;
    const char* indexText;
    const char* rowText;
    const char* line;
};

class TraceEventRendering : public testing::TestWithParam<RenderingCase> {};

TEST_P(TraceEventRendering, rendersRowIndexThreadAndFullLine)
{
    const RenderingCase& row = GetParam();
    TraceComment event(row.index, row.text);
    event.sequence = row.sequence;
    event.threadId = row.threadId;
    event.time = localTimeOfDay(14, 3, 7);

    EXPECT_EQ(event.getIndexText(), row.indexText);
    EXPECT_EQ(event.getText(), row.rowText);
    // The sequence is padded to six digits and the index to four, while the thread id takes eight
    // hex digits. Padding is a minimum: 1234567 widens its field instead of being cut. Without an
    // index, seven blanks keep the columns in line.
    EXPECT_EQ(event.getLine(), row.line);
    EXPECT_EQ(event.getIndex(), row.index);
    EXPECT_EQ(event.getLineCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, TraceEventRendering,
    testing::Values(RenderingCase{"noIndex", 12, -1, 0x1A2B, "Start Logger", "", "14:03:07  Start Logger",
                                  "000012|       00001a2b 14:03:07  Start Logger"},
                    RenderingCase{"indexFive", 12, 5, 0x1A2B, "x", "5  ", "14:03:07  x",
                                  "000012| 0005  00001a2b 14:03:07  x"},
                    RenderingCase{"longSequenceWidensField", 1234567, 12345, 0xdeadbeef, "", "12345  ",
                                  "14:03:07  ", "1234567| 12345  deadbeef 14:03:07  "},
                    RenderingCase{"zeroEverything", 0, 0, 0, "t", "0  ", "14:03:07  t",
                                  "000000| 0000  00000000 14:03:07  t"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TraceEventRendering, errorRowsCarryTheirTextAfterTheTime)
{
    TraceError error(-1, 0, "Bad expression");
    error.time = localTimeOfDay(9, 0, 59);
    error.threadId = 0xabc;
    EXPECT_EQ(error.getText(), "09:00:59  Bad expression");
    EXPECT_EQ(error.getThreadText(), "00000abc ");
}

// Holds a factory instead of an event because googletest copies the parameters, and a unique_ptr
// cannot be copied.
struct ColourCase {
    const char* name;
    EventFactory make;
    COLORREF colour;
};

class TraceEventColours : public testing::TestWithParam<ColourCase> {};

TEST_P(TraceEventColours, drawsInTheClassColourUntilOverridden)
{
    auto event = GetParam().make();
    EXPECT_FALSE(event->hasOverrideColor);
    EXPECT_EQ(event->defaultColor(), GetParam().colour);
    EXPECT_EQ(event->getColor(), GetParam().colour);

    event->setOverrideColor(RGB(1, 2, 3));
    EXPECT_TRUE(event->hasOverrideColor);
    EXPECT_EQ(event->getColor(), RGB(1, 2, 3));
}

// An error's colour depends on its kind: 0 is dark red, 1 is green, and the other kinds tried, 2
// and -1, are black. A TraceFormatMessage has kind 0 and so shares the dark red.
INSTANTIATE_TEST_SUITE_P(
    PerClass, TraceEventColours,
    testing::Values(
        ColourCase{"comment", [] { return std::make_unique<TraceComment>("c"); }, RGB(0, 128, 0)},
        ColourCase{"note", [] { return std::make_unique<TraceNote>(-1, "n"); }, RGB(255, 0, 255)},
        ColourCase{"formatComment",
                   [] { return std::make_unique<TraceFormatComment>(-1, IDS_LOG_ENTRIES_DELETED, 1); },
                   RGB(0, 128, 0)},
        ColourCase{"errorKind0", [] { return std::make_unique<TraceError>(-1, 0, "e"); }, RGB(128, 0, 0)},
        ColourCase{"errorKind1", [] { return std::make_unique<TraceError>(-1, 1, "e"); }, RGB(0, 128, 0)},
        ColourCase{"errorKind2", [] { return std::make_unique<TraceError>(-1, 2, "e"); }, RGB(0, 0, 0)},
        ColourCase{"errorKindNegative", [] { return std::make_unique<TraceError>(-1, -1, "e"); },
                   RGB(0, 0, 0)},
        ColourCase{"formatMessage", [] { return std::make_unique<TraceFormatMessage>(-1, ENOENT); },
                   RGB(128, 0, 0)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TraceEventColours, historyIsBlueEvenWithAnOverride)
{
    TraceHistory history("RxLev[2]", "-70 dBm");
    EXPECT_EQ(history.getColor(), RGB(0, 0, 255));
    // Storing an override is allowed but has no effect on what getColor() returns for this class.
    history.setOverrideColor(RGB(255, 0, 0));
    EXPECT_EQ(history.getColor(), RGB(0, 0, 255));
    EXPECT_EQ(history.text, "RxLev[2] = -70 dBm");
    EXPECT_EQ(history.index, -1);
}

TEST(TraceEventStamp, consecutiveEventsOfAnyClassGetConsecutiveNumbers)
{
    // The numbers come from one counter for the whole program, so the differences hold only while
    // no other thread creates events.
    TraceComment first("a");
    TraceError second(-1, 0, "b");
    TraceHistory third("Item", "1");
    TraceFormatMessage fourth(-1, EACCES);
    EXPECT_EQ(second.sequence, first.sequence + 1);
    EXPECT_EQ(third.sequence, first.sequence + 2);
    EXPECT_EQ(fourth.sequence, first.sequence + 3);
}

TEST(TraceEventStamp, takesTimeAndKernelThreadIdOfTheCreator)
{
    // The clock is read on both sides of the construction, since the second may change in between.
    const std::time_t before = std::time(nullptr);
    TraceNote here(-1, "here");
    const std::time_t after = std::time(nullptr);
    EXPECT_GE(here.time, before);
    EXPECT_LE(here.time, after);
    EXPECT_EQ(here.threadId, static_cast<std::uint32_t>(gettid()));

    std::uint32_t otherThreadId = 0;
    // Starts out different from otherThreadId, so the comparison cannot pass if the thread sets
    // neither.
    std::uint32_t otherEventThreadId = 1;
    std::thread([&] {
        otherThreadId = static_cast<std::uint32_t>(gettid());
        otherEventThreadId = TraceNote(-1, "there").threadId;
    }).join();
    EXPECT_EQ(otherEventThreadId, otherThreadId);
    EXPECT_NE(otherEventThreadId, here.threadId);
}

TEST(TraceEventStamp, twoThreadsNeverShareASequenceNumber)
{
    constexpr int perThread = 20000;
    auto createMany = [](std::vector<int>& sequences) {
        sequences.reserve(perThread);
        for (int i = 0; i < perThread; ++i)
            sequences.push_back(TraceComment("x").sequence);
    };
    // Taken before the threads start, this number marks the point from which the 40000 new ones
    // must follow.
    const int start = TraceNote(-1, "start").sequence;
    std::vector<int> first;
    std::vector<int> second;
    std::thread one(createMany, std::ref(first));
    std::thread two(createMany, std::ref(second));
    one.join();
    two.join();

    // A set drops duplicates, so 40000 entries mean that no number was given twice. With the
    // smallest at start + 1 and the largest at start + 40000, there are no gaps either.
    std::set<int> all(first.begin(), first.end());
    all.insert(second.begin(), second.end());
    ASSERT_EQ(all.size(), 2u * perThread);
    EXPECT_EQ(*all.begin(), start + 1);
    EXPECT_EQ(*all.rbegin(), start + 2 * perThread);
    // Within one thread the numbers rise in order of creation, even though the other thread takes
    // some in between.
    EXPECT_TRUE(std::is_sorted(first.begin(), first.end()));
}

TEST(TraceFormatComment, formatsTheStringTableEntryWithPrintfRules)
{
    TraceFormatComment deleted(-1, IDS_LOG_ENTRIES_DELETED, 3);
    EXPECT_EQ(deleted.text, "Entries have been deleted from log window (3) (but not from Log File)");
    EXPECT_EQ(deleted.index, -1);

    // An id with no entry in the string table gives an empty text, and the index is still stored.
    TraceFormatComment missing(7, 1u, 3);
    EXPECT_EQ(missing.text, "");
    EXPECT_EQ(missing.index, 7);
}

struct MessageCase {
    const char* name;
    int code;
    std::string text;
};

class TraceFormatMessageText : public testing::TestWithParam<MessageCase> {};

TEST_P(TraceFormatMessageText, usesTheSystemTextOrTheUnknownErrorText)
{
    TraceFormatMessage message(-1, GetParam().code);
    EXPECT_EQ(message.text, GetParam().text);
    EXPECT_EQ(message.kind, 0);
    EXPECT_EQ(message.index, -1);
}

// Known codes give the system's text. Others give the number in decimal and as eight hex digits:
// 123456 is 0x0001e240, and -1 shows its 32-bit pattern, 0xffffffff.
INSTANTIATE_TEST_SUITE_P(Codes, TraceFormatMessageText,
                         testing::Values(MessageCase{"noSuchFile", ENOENT, "No such file or directory"},
                                         MessageCase{"noSpace", ENOSPC, "No space left on device"},
                                         MessageCase{"unknownCode", 123456,
                                                     "Unknown error 123456 (0x0001e240)"},
                                         MessageCase{"negativeCode", -1, "Unknown error -1 (0xffffffff)"},
                                         // A string-table entry without the 0xAE mark is not an error text.
                                         MessageCase{"stringTableIdWithoutMark", IDS_UNKNOWN_ERROR,
                                                     "Unknown error 61450 (0x0000f00a)"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
