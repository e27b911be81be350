/*
 * Runs TraceListBox in a shown widget: trimming to a limit with its notice row, scrolling,
 * navigation, clipboard, accessibility and events from other threads. The tests build a list with
 * makeShownList, feed it through add or addComments and read the rows back, often as text without
 * the time. Rows added on the GUI thread are there at once. Those added on another thread appear
 * only when settle() runs on the GUI thread, so it has to come before their checks. Tests that add
 * events and then look at the scroll position settle first as well.
 */
#include "LogTestSupport.h"

#include "tracelog/TraceNote.h"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QClipboard>
#include <QItemSelectionModel>

#include <gtest/gtest.h>

#include <ostream>
#include <thread>
#include <vector>

namespace {

const std::string noticePrefix = "Entries have been deleted from log window (";

// The tests compare whole strings, so this has to match the notice to the letter: noticeFor(7)
// gives "Entries have been deleted from log window (7) (but not from Log File)".
std::string noticeFor(int removed)
{
    return noticePrefix + std::to_string(removed) + ") (but not from Log File)";
}

// Adds to what is already selected, since the Select flag alone clears nothing. A test that needs
// a fresh selection has to get rid of the old one first.
void select(TraceListBox& list, std::initializer_list<int> rows)
{
    for (int row : rows)
        list.selectionModel()->select(list.model()->index(row, 0), QItemSelectionModel::Select);
}

struct LimitCase {
    int setting;
    int events; // added after "Start Logger"
    int expectedRows;
    int expectedRemoved; // the notice's number, 0 when there is no notice
};

void PrintTo(const LimitCase& c, std::ostream* out)
{
    *out << "limit " << c.setting << ", " << c.events << " events";
}

class TraceListLimitTest : public ::testing::TestWithParam<LimitCase> {};

// Rows 0 and 1 are "Start Logger" and the notice; the newest events follow.
void expectLimitedList(const TraceListBox& list, const LimitCase& c)
{
    ASSERT_EQ(list.rowCount(), c.expectedRows);
    EXPECT_EQ(textAfterTime(list, 0), "Start Logger");
    const int firstEventRow = c.expectedRemoved > 0 ? 2 : 1;
    if (c.expectedRemoved > 0) {
        EXPECT_EQ(textAfterTime(list, 1), noticeFor(c.expectedRemoved));
    }
    for (int row = firstEventRow; row < list.rowCount(); ++row) {
        // Counts back from the last row, which holds the newest event. With 25 events in 20 rows,
        // row 19 is event 25 and row 2 is 25 - (19 - 2) = event 8, so events 1 to 7 are gone.
        const int event = c.events - (list.rowCount() - 1 - row);
        EXPECT_EQ(textAfterTime(list, row), "event " + std::to_string(event)) << "row " << row;
    }
}

TEST_P(TraceListLimitTest, addingOneAtATimeKeepsFirstRowNoticeAndNewestEvents)
{
    const LimitCase c = GetParam();
    auto list = makeShownList();
    list->traceModel().setLimit(c.setting);
    list->add(std::make_unique<TraceComment>("Start Logger"));
    addComments(*list, c.events);
    expectLimitedList(*list, c);
}

TEST_P(TraceListLimitTest, aBurstFromAnotherThreadEndsInTheSameRows)
{
    const LimitCase c = GetParam();
    auto list = makeShownList();
    list->traceModel().setLimit(c.setting);
    list->add(std::make_unique<TraceComment>("Start Logger"));
    std::thread producer([&] { addComments(*list, c.events); });
    producer.join();
    // The add calls are over once join() returns, but the GUI thread has not run its event loop
    // since. Only "Start Logger", added on this thread, may be there.
    EXPECT_EQ(list->rowCount(), 1) << "rows must change only on the GUI thread";
    settle();
    expectLimitedList(*list, c);
}

INSTANTIATE_TEST_SUITE_P(Limits, TraceListLimitTest,
                         ::testing::Values(LimitCase{5, 25, 20, 7},  // 5 is raised to 20
                                           LimitCase{20, 19, 20, 0}, // full, nothing removed yet
                                           LimitCase{20, 20, 20, 2}, // first removal takes two
                                           LimitCase{30, 100, 30, 72},
                                           LimitCase{-1, 300, 301, 0})); // negative: no limit

TEST(TraceListBoxTest, fixedRowsStayAboveTheNotice)
{
    auto list = makeShownList();
    list->traceModel().setFixedRows(2);
    list->traceModel().setLimit(5);
    EXPECT_EQ(list->traceModel().limit().limit(), 22);
    for (const char* text : {"Start Logger", "fixed 1", "fixed 2"})
        list->add(std::make_unique<TraceComment>(text));
    addComments(*list, 30);
    ASSERT_EQ(list->rowCount(), 22);
    EXPECT_EQ(textAfterTime(*list, 2), "fixed 2");
    // Of 22 rows, "Start Logger", the two fixed rows and the notice take four. That leaves 18 for
    // events, so 12 of the 30 are gone and event 13 is the oldest left.
    EXPECT_EQ(textAfterTime(*list, 3), noticeFor(30 - 18));
    EXPECT_EQ(textAfterTime(*list, 21), "event 30");
}

TEST(TraceListBoxTest, switchingTheLimitOnTrimsAndLaterNoticesCountEveryRemovedEvent)
{
    auto list = makeShownList();
    list->add(std::make_unique<TraceComment>("Start Logger"));
    addComments(*list, 49);
    list->traceModel().setLimit(20);
    // Of 50 rows 31 go, events 1 to 31, which leaves one row less than the limit. No notice is put
    // in yet: row 1 is an event.
    EXPECT_EQ(list->rowCount(), 19);
    EXPECT_EQ(textAfterTime(*list, 1), "event 32");
    // "more 1" brings the list to 20 rows without a removal. "more 2" then takes out events 32 and
    // 33, one to make room for itself and one for the notice, so the total is 31 + 2 = 33.
    addComments(*list, 2, "more ");
    ASSERT_EQ(list->rowCount(), 20);
    EXPECT_EQ(textAfterTime(*list, 1), noticeFor(33)); // events 1 to 33 are gone
    EXPECT_EQ(textAfterTime(*list, 2), "event 34");
}

TEST(TraceListBoxTest, newestRowStaysInViewUnlessTheUserScrolledUp)
{
    auto list = makeShownList(400, 200);
    addComments(*list, 100);
    settle();
    EXPECT_TRUE(list->isRowEntirelyVisible(99));
    EXPECT_GT(list->topRow(), 0);

    // With the newest row out of view, the later events must leave the top row where the user put
    // it.
    list->setTopRow(10);
    addComments(*list, 20, "later ");
    settle();
    EXPECT_EQ(list->topRow(), 10);
    EXPECT_FALSE(list->isRowVisible(119));
}

TEST(TraceListBoxTest, widestRowSetsTheHorizontalExtentAndShrinksWhenItGoes)
{
    auto list = makeShownList();
    list->add(std::make_unique<TraceComment>("short"));
    const int shortExtent = list->maxExtent();
    list->add(std::make_unique<TraceComment>(std::string(200, 'w')));
    EXPECT_GT(list->maxExtent(), shortExtent);
    select(*list, {1});
    // The extent has to fall back to that of the rows still there, not stay at the largest width
    // ever seen.
    list->deleteSelection();
    EXPECT_EQ(list->maxExtent(), shortExtent);
    list->clearAll();
    EXPECT_EQ(list->maxExtent(), 0);
}

// A settled list of 100 rows whose only errors are rows 5 and 50. When a test starts, nothing is
// selected and the newest row is in view.
class TraceListNavigationTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        list = makeShownList(400, 200);
        for (int row = 0; row < 100; ++row) {
            if (row == 5 || row == 50)
                list->add(std::make_unique<TraceError>(-1, 0, "error " + std::to_string(row)));
            else
                list->add(std::make_unique<TraceComment>("row " + std::to_string(row)));
        }
        settle();
    }

    std::vector<int> selected() const { return list->selectedRowNumbers(); }

    std::unique_ptr<TraceListBox> list;
};

TEST_F(TraceListNavigationTest, emptyListOrNoErrorsDisableNavigation)
{
    auto empty = makeShownList();
    EXPECT_FALSE(empty->canFirst());
    EXPECT_FALSE(empty->canLast());
    EXPECT_FALSE(empty->canGoToError(TraceListBox::Direction::Backward));
    EXPECT_FALSE(empty->canGoToError(TraceListBox::Direction::Forward));

    auto plain = makeShownList();
    addComments(*plain, 30);
    plain->first();
    EXPECT_FALSE(plain->canGoToError(TraceListBox::Direction::Backward));
    EXPECT_FALSE(plain->canGoToError(TraceListBox::Direction::Forward));
}

TEST_F(TraceListNavigationTest, errorButtonsWalkBetweenErrorRows)
{
    EXPECT_TRUE(list->canGoToError(TraceListBox::Direction::Forward));
    // With nothing selected the search starts from the top, although the view is at the end, so it
    // finds row 5.
    list->goToError(TraceListBox::Direction::Forward);
    EXPECT_EQ(selected(), std::vector<int>{5});
    // The error is shown with three rows above it: 5 - 3 = 2, and later 50 - 3 = 47.
    EXPECT_EQ(list->topRow(), 2);
    EXPECT_FALSE(list->canGoToError(TraceListBox::Direction::Backward));

    list->goToError(TraceListBox::Direction::Forward);
    EXPECT_EQ(selected(), std::vector<int>{50});
    EXPECT_EQ(list->topRow(), 47);
    EXPECT_FALSE(list->canGoToError(TraceListBox::Direction::Forward));
    EXPECT_TRUE(list->canGoToError(TraceListBox::Direction::Backward));

    list->goToError(TraceListBox::Direction::Backward);
    EXPECT_EQ(selected(), std::vector<int>{5});
}

TEST_F(TraceListNavigationTest, firstAndLastSelectTheEndsAndDisableThemselves)
{
    EXPECT_TRUE(list->canFirst());
    EXPECT_FALSE(list->canLast()) << "the newest row is in view and nothing is selected";

    list->first();
    EXPECT_EQ(list->topRow(), 0);
    EXPECT_EQ(selected(), std::vector<int>{0});
    EXPECT_FALSE(list->canFirst());
    EXPECT_TRUE(list->canLast());

    list->last();
    EXPECT_EQ(selected(), std::vector<int>{99});
    EXPECT_TRUE(list->isRowEntirelyVisible(99));
    EXPECT_FALSE(list->canLast());
    EXPECT_TRUE(list->canFirst());
}

TEST(TraceListEditTest, copyPutsFullLinesOfTheSelectedRowsOnTheClipboard)
{
    auto list = makeShownList();
    addComments(*list, 4);
    // The rows are selected as 2, 0 but must be copied from top to bottom, each line ended by CR
    // LF, the last one too.
    select(*list, {2, 0});
    ASSERT_TRUE(list->copySelection());
    const std::string expected = list->eventAt(0)->getLine() + "\r\n" + list->eventAt(2)->getLine() + "\r\n";
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), expected);

    list->selectionModel()->clearSelection();
    QGuiApplication::clipboard()->setText(QStringLiteral("unchanged"));
    EXPECT_FALSE(list->copySelection());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("unchanged"));
}

TEST(TraceListEditTest, cutClearAndClearAllRemoveRowsAndMarkTheListModified)
{
    auto list = makeShownList();
    addComments(*list, 6);
    // Rows 1, 2 and 4 hold events 2, 3 and 5, with a gap between them. Events 1, 4 and 6 stay, so
    // row 1 becomes event 4. Row numbers shift as rows go, so a removal that ignored this would
    // take the wrong events.
    select(*list, {1, 2, 4});
    list->cutSelection();
    ASSERT_EQ(list->rowCount(), 3);
    EXPECT_EQ(textAfterTime(*list, 1), "event 4");
    EXPECT_NE(QGuiApplication::clipboard()->text().toStdString().find("event 5\r\n"), std::string::npos);

    select(*list, {0});
    list->deleteSelection();
    EXPECT_EQ(list->rowCount(), 2);
    EXPECT_TRUE(list->traceModel().modified());

    list->selectAll();
    EXPECT_EQ(list->selectedRowNumbers(), (std::vector<int>{0, 1}));
    list->clearAll();
    EXPECT_TRUE(list->isEmpty());
    EXPECT_FALSE(list->hasSelectedRows());
}

TEST(TraceListAccessibilityTest, rowsReadAsTheTextTheyShow)
{
    auto list = makeShownList();
    list->setShowThreadColumn(false);
    list->add(std::make_unique<TraceNote>(7, "a note"));
    list->add(std::make_unique<TraceComment>("a comment"));
    // With the thread column hidden, the note's text starts with its number 7 and two spaces.
    EXPECT_EQ(list->shownText(0), "7  " + list->eventAt(0)->getText());

    // Qt keeps the interface and deletes it itself, so the test must not.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(list.get());
    ASSERT_NE(accessible, nullptr);
    QAccessibleTableInterface* table = accessible->tableInterface();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        QAccessibleInterface* cell = table->cellAt(row, 0);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->text(QAccessible::Name).toStdString(), list->shownText(row));
    }
}

TEST(TraceListThreadTest, rowsFollowTheOrderOfTheCallsAcrossThreads)
{
    auto list = makeShownList();
    std::vector<std::thread> producers;
    // The name is captured by value, since the loop variable changes while the threads run. The
    // list can be captured by reference because both threads are joined before it goes.
    for (const char* name : {"A ", "B "})
        producers.emplace_back([&list, name] { addComments(*list, 3000, name); });
    for (std::thread& producer : producers)
        producer.join();
    // Called after the other threads' calls returned: must come after all of them, even
    // though their events are still waiting for the GUI thread.
    list->add(std::make_unique<TraceComment>("last"));
    settle();

    ASSERT_EQ(list->rowCount(), 6001);
    EXPECT_EQ(textAfterTime(*list, 6000), "last");
    int nextA = 1;
    int nextB = 1;
    for (int row = 0; row < 6000; ++row) {
        const std::string text = textAfterTime(*list, row);
        // Each thread has its own counter, since calls from A and B may interleave in any way.
        // Only the order within a thread is fixed: "A 1" comes before "A 2", whatever B rows lie
        // between them.
        int& next = text[0] == 'A' ? nextA : nextB;
        ASSERT_EQ(text.substr(2), std::to_string(next)) << "row " << row;
        ++next;
    }
}

} // namespace
