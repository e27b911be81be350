/*
 * Calls the single-process channel the way a backend does and checks where each call ends up: in
 * the items of the GUI definition, in a message box, in a History row or at the observers. The
 * definition and its views are set up once and shared, so values left by one test are still there
 * in the next, and a test first delivers what it wants to read. Boxes go to a scripted presenter
 * that must exist before the call. The last test delivers from two threads at once.
 */
#include "AppTestSupport.h"

#include "app/SingleProcessChannel.h"
#include "gui/CKVTView.h"
#include "gui/GuiDefinition.h"
#include "gui/GuiDefinitionLoader.h"
#include "gui/Item.h"
#include "gui/ItemObserver.h"
#include "tracelog/CLogWindowView.h"
#include "tracelog/HistoryLogLink.h"
#include "tracelog/TraceEvent.h"
#include "tracelog/TraceListBox.h"

#include <QMdiArea>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

namespace {

// The variable exists for its initialiser, which registers the environment before main runs the
// tests. The QApplication is thus there before the suite's set-up creates its first widget.
testing::Environment* const qtEnvironment = testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

class ChannelTest : public testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        // Catches boxes shown while loading; their number is printed if the load fails.
        ScriptedMessagePresenter quiet;
        GuiDefinitionLoader loader(GuiDefinition::instance());
        ASSERT_NE(loader.load(KVT_TEST_DATA "/app/three_pages.xml"), nullptr) << quiet.texts().size();
        // Items keep and show values once their page's controls exist.
        for (int page = 0; page < GuiDefinition::instance().pageCount(); ++page)
            new CKVTView(GuiDefinition::instance()); // lives as long as the definition
    }

    static std::string valueOf(const std::string& itemId, int index)
    {
        const std::vector<Item*> items = GuiDefinition::instance().findItems(itemId, index);
        // The marker text keeps a missing item apart from one whose value is empty. If several
        // items match, the first one speaks for them.
        return items.empty() ? std::string("<no item>") : items.front()->getValue();
    }

    SingleProcessChannel channel;
};

struct Delivery {
    const char* what;
    std::function<void(KVTChannel&)> deliver;
    const char* itemId;
    int index;
    const char* expected;
};

TEST_F(ChannelTest, eachTypedDeliveryShowsItsValueText)
{
    // Consecutive cases for the same item expect different texts, so a delivery that did nothing
    // would leave the previous text and fail. A value of -0.0004 rounds to zero at three decimals
    // but keeps its sign, giving -0.000.
    const Delivery deliveries[] = {
        {"double rounds to three decimals", [](KVTChannel& c) { c.setDouble("RxLev", 1234.5678, -1); },
         "RxLev", -1, "1234.568"},
        {"whole double", [](KVTChannel& c) { c.setDouble("RxLev", 12, -1); }, "RxLev", -1, "12.000"},
        {"negative double", [](KVTChannel& c) { c.setDouble("RxLev", -0.0004, -1); }, "RxLev", -1, "-0.000"},
        {"negative int64", [](KVTChannel& c) { c.setInt64("RxLev", -5, -1); }, "RxLev", -1, "-5"},
        {"largest int64", [](KVTChannel& c) { c.setInt64("RxLev", INT64_MAX, -1); }, "RxLev", -1,
         "9223372036854775807"},
        {"smallest int", [](KVTChannel& c) { c.setInt("RxLev", INT_MIN, -1); }, "RxLev", -1, "-2147483648"},
        {"true", [](KVTChannel& c) { c.setBool("RxLev", true, -1); }, "RxLev", -1, "true"},
        {"false", [](KVTChannel& c) { c.setBool("RxLev", false, -1); }, "RxLev", -1, "false"},
        {"null text to an element", [](KVTChannel& c) { c.setText("NC_RxLev", nullptr, 3); }, "NC_RxLev", 3,
         "NULL"},
        {"text is never a format", [](KVTChannel& c) { c.setText("NC_RxLev", "%s%n\"7\"", 0); }, "NC_RxLev",
         0, "%s%n\"7\""},
    };
    for (const Delivery& delivery : deliveries) {
        delivery.deliver(channel);
        EXPECT_EQ(valueOf(delivery.itemId, delivery.index), delivery.expected) << delivery.what;
    }
}

TEST_F(ChannelTest, theLargestDoublesKeepEveryDigit)
{
    for (const double value : {-1e300, DBL_MAX}) {
        // DBL_MAX has 309 digits before the point, so with the point, three decimals and the
        // terminator it takes 314 characters; 400 leaves room.
        char expected[400];
        std::snprintf(expected, sizeof expected, "%3.3f", value);
        channel.setDouble("NC_RxLev", value, 5);
        EXPECT_EQ(valueOf("NC_RxLev", 5), expected);
    }
}

TEST_F(ChannelTest, deliveryReachesOnlyTheMatchingIdentifierAndIndex)
{
    // These two values are set first as the known state; none of the five deliveries that follow
    // may disturb them.
    channel.setText("RxLev", "scalar", -1);
    channel.setText("NC_RxLev", "second", 1);

    channel.setText("RxLev", "wrong index", 0);
    channel.setText("NC_RxLev", "scalar index", -1);
    channel.setText("NC_RxLev", "past the end", 6);
    channel.setText("rxlev", "wrong case", -1);
    // A null identifier has to be accepted and match no item.
    channel.setText(nullptr, "no identifier", -1);

    EXPECT_EQ(valueOf("RxLev", -1), "scalar");
    EXPECT_EQ(valueOf("NC_RxLev", 1), "second");
    // Only the difference is checked, because the content of this element depends on which tests
    // ran before.
    EXPECT_NE(valueOf("NC_RxLev", 2), "second");
}

struct Answer {
    unsigned type;
    int pressed;
};

TEST_F(ChannelTest, messageBoxFormatsItsTextAndReturnsTheAnswerCode)
{
    ScriptedMessagePresenter presenter;
    const Answer answers[] = {{MB_RETRYCANCEL, ANSWER_RETRY},
                              {MB_OK, ANSWER_OK},
                              {MB_YESNO, ANSWER_NO},
                              {MB_OKCANCEL, ANSWER_CANCEL}};
    for (const Answer& answer : answers) {
        // The answer has to be queued before the call, since messageBox returns the button pressed
        // in the box it shows.
        presenter.answerNext(answer.pressed);
        EXPECT_EQ(channel.messageBox("port %s failed (%d)", 0, answer.type, "COM1", 5), answer.pressed);
    }
    ASSERT_EQ(presenter.shown().size(), 4u);
    EXPECT_EQ(presenter.shown()[0].text, "port COM1 failed (5)");
    EXPECT_EQ(presenter.shown()[0].type, unsigned{MB_RETRYCANCEL});
}

TEST_F(ChannelTest, showMessageShowsTheTextUnchangedWithOkAndCancel)
{
    ScriptedMessagePresenter presenter;
    presenter.answerNext(ANSWER_CANCEL);
    // The percent signs must arrive as they are. Used as a format, %s and %n would read arguments
    // that were never passed.
    EXPECT_EQ(channel.showMessage("100% %s %n done"), ANSWER_CANCEL);
    ASSERT_EQ(presenter.shown().size(), 1u);
    EXPECT_EQ(presenter.shown()[0].text, "100% %s %n done");
    EXPECT_EQ(presenter.shown()[0].type, unsigned{MB_OKCANCEL});
}

TEST_F(ChannelTest, textsLongerThanTheBuffersAreCut)
{
    ScriptedMessagePresenter presenter;
    // Longer than both the message buffer and the log buffer, so the same text shows the cut in
    // each. One character less than the buffer size remains, because the terminator takes the last
    // place.
    const std::string huge(250000, 'x');
    channel.messageBox("%s", 0, MB_OK, huge.c_str());
    ASSERT_EQ(presenter.shown().size(), 1u);
    EXPECT_EQ(presenter.shown()[0].text.size(), SingleProcessChannel::kMessageBufferSize - 1);

    QMdiArea area;
    // The rows are read through the History window's list, so the window has to be open before the
    // trace call.
    theHistoryLog.openWindow(&area, -1);
    TraceListBox* list = theHistoryLog.view()->list();
    const int rowsBefore = list->rowCount();
    channel.traceLog("%s", huge.c_str());
    ASSERT_EQ(list->rowCount(), rowsBefore + 1);
    const std::string row = list->eventAt(rowsBefore)->getText();
    // Counts the letters instead of measuring the row, whose text may hold more than the message
    // itself.
    EXPECT_EQ(std::count(row.begin(), row.end(), 'x'),
              std::ptrdiff_t{SingleProcessChannel::kLogBufferSize - 1});
}

// Counts what it is told with plain integers: two deliveries that overlap would lose counts
// (and ThreadSanitizer would see the race).
class CountingObserver : public ItemObserver {
  public:
    void valueDelivered(const std::string&, int, const std::string&) override { ++values; }
    void colourChanged(const std::string&, int, bool, COLORREF, ColourSource) override { ++colours; }
    void updateEnded() override { ++updateEnds; }

    long values = 0;
    long colours = 0;
    long updateEnds = 0;
};

// The channel thread and the position source deliver from two threads at once: the channel
// lets one delivery, colour or update end through at a time, and the observers hear of each.
TEST_F(ChannelTest, deliveriesFromTwoThreadsTakeTurnsAndEveryOneReachesTheObservers)
{
    CountingObserver observer;
    ASSERT_TRUE(GuiDefinition::instance().addObserver(&observer));
    constexpr int kRounds = 5000;
    // Each thread makes 5000 rounds of one value, one colour and one update end, so the observer
    // must count 10000 of each from the two threads together.
    const auto deliverFrom = [this](const char* itemId) {
        for (int round = 0; round < kRounds; ++round) {
            channel.setText(itemId, std::to_string(round).c_str(), -1);
            channel.setBackgroundColor(itemId, -1, "255,0,0");
            channel.endUpdate();
        }
    };
    std::thread channelThread(deliverFrom, "RxLev");
    std::thread positionThread(deliverFrom, "gps.lat");
    channelThread.join();
    // Both threads are joined before the plain counters are read; that makes their last increments
    // visible here.
    positionThread.join();
    // The observer is a local object, so it must be taken off the shared definition before it goes
    // out of scope.
    GuiDefinition::instance().removeObserver(&observer);
    EXPECT_EQ(observer.values, 2 * kRounds);
    EXPECT_EQ(observer.colours, 2 * kRounds);
    EXPECT_EQ(observer.updateEnds, 2 * kRounds);
    // Only one thread writes this item, so its last value is 4999 however the two threads
    // interleave.
    EXPECT_EQ(valueOf("RxLev", -1), std::to_string(kRounds - 1));
}

} // namespace
