/*
 * Checks the row arithmetic behind trimming, without any widget. planAdding takes the number of
 * rows, whether a notice is there and how many events are coming, and answers what to remove and
 * what to drop. It also adds to a running count of deleted events kept in the TraceListLimit, so
 * each simulated list needs its own object. Two tables pin single results, and SimulatedList
 * applies plans to row labels to compare batches with single events.
 */
#include "tracelog/TraceListLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct SettingCase {
    int fixedRows;
    int setting;
    bool expectedOn;
    int expectedLimit;
};

void PrintTo(const SettingCase& c, std::ostream* out)
{
    *out << "fixed rows " << c.fixedRows << ", setting " << c.setting;
}

class TraceListLimitSetting : public ::testing::TestWithParam<SettingCase> {};

// The limit in force is the larger of the setting and 20 plus the fixed rows: with 10 fixed rows,
// 5 becomes 30 while 35 stays. A negative setting turns the limit off and gives INT_MAX.
TEST_P(TraceListLimitSetting, keepsAtLeastTwentyRowsBelowTheFixedOnes)
{
    const SettingCase c = GetParam();
    TraceListLimit limit;
    limit.setFixedRows(c.fixedRows);
    limit.setLimit(c.setting);
    EXPECT_EQ(limit.isOn(), c.expectedOn);
    EXPECT_EQ(limit.limit(), c.expectedLimit);
}

INSTANTIATE_TEST_SUITE_P(Settings, TraceListLimitSetting,
                         ::testing::Values(SettingCase{0, -1, false, INT_MAX}, SettingCase{0, 0, true, 20},
                                           SettingCase{0, 5, true, 20}, SettingCase{0, 100, true, 100},
                                           SettingCase{10, 5, true, 30}, SettingCase{10, 35, true, 35},
                                           SettingCase{2, 5, true, 22}));

struct PlanCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique in the suite.
    const char* name;
    int setting;
    int fixedRows;
    int rowCount;
    bool hasNotice;
    int newEvents;
    int removeOld;
    // New events that never become rows, the oldest first. In a 20-row list with a notice, 40
    // events find room for 18, so 22 are dropped and the 18 old ones removed.
    int dropNew;
    bool anyDeleted;
    int deletedCount; // events counted as deleted after the plan
};

void PrintTo(const PlanCase& c, std::ostream* out)
{
    *out << c.name;
}

class TraceListLimitPlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(TraceListLimitPlan, removesTheOldestRowsBelowTheNoticeAndCountsThem)
{
    const PlanCase c = GetParam();
    TraceListLimit limit;
    limit.setFixedRows(c.fixedRows);
    limit.setLimit(c.setting);
    const TraceListLimit::Plan plan = limit.planAdding(c.rowCount, c.hasNotice, c.newEvents);
    EXPECT_EQ(plan.removeOld, c.removeOld);
    EXPECT_EQ(plan.dropNew, c.dropNew);
    EXPECT_EQ(plan.anyDeleted, c.anyDeleted);
    EXPECT_EQ(limit.deletedCount(), c.deletedCount);
    // The count stays one short of the events gone, because the event whose place the first notice
    // took is not in it: a first removal of two gives the count 1 and the number 2.
    EXPECT_EQ(limit.noticeNumber(), c.deletedCount + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Plans, TraceListLimitPlan,
    ::testing::Values(PlanCase{"room_left", 20, 0, 19, false, 1, 0, 0, false, 0},
                      // The first removal also takes the event at the notice's place.
                      PlanCase{"first_removal_takes_two", 20, 0, 20, false, 1, 2, 0, true, 1},
                      PlanCase{"notice_is_replaced", 20, 0, 20, true, 1, 1, 0, true, 1},
                      PlanCase{"batch_into_full_list", 20, 0, 20, false, 3, 4, 0, true, 3},
                      // "Start Logger" and 25 events at one go: 7 of them are never shown, 6 counted.
                      PlanCase{"batch_longer_than_the_limit", 5, 0, 1, false, 25, 0, 7, true, 6},
                      PlanCase{"batch_replaces_every_old_event", 20, 0, 20, true, 40, 18, 22, true, 40},
                      PlanCase{"fixed_rows_stay", 5, 2, 22, false, 1, 2, 0, true, 1},
                      PlanCase{"limit_off", -1, 0, 500, false, 300, 0, 0, false, 0}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.name); });

TEST(TraceListLimitTrim, switchingOnLeavesOneRowBelowTheLimit)
{
    TraceListLimit limit;
    EXPECT_EQ(limit.rowsToTrim(500), 0) << "off";
    limit.setLimit(20);
    // 50 - 31 = 19 rows stay, so one more event fits before a notice is needed.
    EXPECT_EQ(limit.rowsToTrim(50), 31);
    EXPECT_EQ(limit.rowsToTrim(20), 1);
    EXPECT_EQ(limit.rowsToTrim(19), 0);
    limit.setFixedRows(30);
    EXPECT_EQ(limit.rowsToTrim(25), 0) << "nothing below the fixed rows";
}

// A list of row labels that applies plans the way the trace list does: "S" the first row,
// "F" fixed rows, "N" the notice, numbers the events in the order they came.
struct SimulatedList {
    std::vector<std::string> rows;
    int nextEvent = 1;

    // nextEvent - 1 events have come, and those still shown are the labels that start with a
    // digit. After 20 single events at limit 20, events 3 to 20 are shown and 20 - 18 = 2 are
    // gone.
    int eventsGone() const
    {
        const auto shown = std::count_if(rows.begin(), rows.end(),
                                         [](const std::string& row) { return std::isdigit(row[0]) != 0; });
        return nextEvent - 1 - static_cast<int>(shown);
    }

    void add(TraceListLimit& limit, int events)
    {
        const int head = limit.noticeRow();
        const bool hadNotice = head < static_cast<int>(rows.size()) && rows[head] == "N";
        // Planned from the rows before any change, and once a batch, since the call also raises
        // the deleted count.
        const TraceListLimit::Plan plan = limit.planAdding(static_cast<int>(rows.size()), hadNotice, events);
        const int first = head + (hadNotice ? 1 : 0);
        rows.erase(rows.begin() + first, rows.begin() + first + plan.removeOld);
        // Has to follow the erase: put in at head before it, the notice would be the first row
        // erased.
        if (plan.anyDeleted && !hadNotice)
            rows.insert(rows.begin() + head, "N");
        // Dropped events use up their numbers too, so that the labels match those of single adds.
        nextEvent += plan.dropNew;
        for (int i = plan.dropNew; i < events; ++i)
            rows.push_back(std::to_string(nextEvent++));
    }
};

SimulatedList startedList(int fixedRows)
{
    SimulatedList list;
    list.rows.push_back("S");
    for (int i = 0; i < fixedRows; ++i)
        list.rows.push_back("F");
    return list;
}

// Batches of any size end in the rows and the count that single events give.
TEST(TraceListLimitPlanBatch, aBatchEndsLikeItsEventsOneAtATime)
{
    for (int fixedRows : {0, 3}) {
        for (int batch : {1, 2, 19, 20, 21, 57}) {
            TraceListLimit singlesLimit;
            TraceListLimit batchLimit;
            for (TraceListLimit* limit : {&singlesLimit, &batchLimit}) {
                limit->setFixedRows(fixedRows);
                limit->setLimit(20);
            }
            SimulatedList singles = startedList(fixedRows);
            SimulatedList batches = startedList(fixedRows);
            for (int round = 0; round < 4; ++round) {
                for (int i = 0; i < batch; ++i)
                    singles.add(singlesLimit, 1);
                batches.add(batchLimit, batch);
                ASSERT_EQ(batches.rows, singles.rows) << "fixed " << fixedRows << ", batch " << batch;
                ASSERT_EQ(batchLimit.deletedCount(), singlesLimit.deletedCount());
                // Before the first removal noticeNumber() is already 1 while no event has gone, so
                // the two agree only after it.
                if (singlesLimit.deletedCount() > 0) {
                    EXPECT_EQ(singlesLimit.noticeNumber(), singles.eventsGone())
                        << "the notice shows how many events went";
                }
            }
            EXPECT_LE(batches.rows.size(), 20u + fixedRows);
        }
    }
}

} // namespace
