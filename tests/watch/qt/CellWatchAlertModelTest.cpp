/*
 * Checks the alert table model through its Qt interface: the order and number of rows, the signals
 * a view relies on, the shown texts and clearing. Where order matters, the alerts carry a number
 * in their rule text, so reading one cell tells which alert stands in a row. Only the test of the
 * shown texts calls testApplication(), because it depends on the fixed time zone.
 */
#include "CellWatchTestSupport.h"

#include "watch/qt/CellWatchAlertModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

QString rule(const CellWatchAlertModel& model, int row)
{
    return model.data(model.index(row, CellWatchAlertModel::RuleColumn)).toString();
}

// Both ends are included. The number is also the alert's offset in seconds, so a higher number is
// a later alert.
void addNumbered(CellWatchAlertModel& model, int first, int last)
{
    for (int number = first; number <= last; ++number)
        model.addAlert(makeAlert("alert " + std::to_string(number), "cell", "details"), utcTime(number));
}

} // namespace

TEST(CellWatchAlertModel, newestAlertIsRowZero)
{
    CellWatchAlertModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    addNumbered(model, 1, 3);

    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(rule(model, 0), "alert 3");
    EXPECT_EQ(rule(model, 1), "alert 2");
    EXPECT_EQ(rule(model, 2), "alert 1");
    ASSERT_EQ(inserted.size(), 3);
    // Argument 1 of rowsInserted is the first new row, after the parent index.
    EXPECT_EQ(inserted.back().at(1).toInt(), 0) << "a view keeps its place only if rows go in at the top";
}

TEST(CellWatchAlertModel, limitDropsOldestAlerts)
{
    CellWatchAlertModel model(3);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    addNumbered(model, 1, 5);

    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(rule(model, 0), "alert 5");
    EXPECT_EQ(rule(model, 2), "alert 3");
    // Alert 3 fills the limit, so alerts 4 and 5 each push out one row, with a signal for each.
    EXPECT_EQ(removed.size(), 2) << "views are told of every dropped row";
}

TEST(CellWatchAlertModel, defaultLimitKeepsOneHundredThousandAlerts)
{
    CellWatchAlertModel model;
    // One more than the limit: alert 1 is dropped, which leaves alert 2 in the last row, 99999.
    addNumbered(model, 1, 100001);

    ASSERT_EQ(model.rowCount(), 100000);
    EXPECT_EQ(rule(model, 0), "alert 100001");
    EXPECT_EQ(rule(model, 99999), "alert 2");
}

TEST(CellWatchAlertModel, showsLocalTimeAndPositionWithSevenDecimals)
{
    // Has to come before a time is shown, as it sets the zone the expected texts rely on.
    testApplication();
    CellWatchAlertModel model;
    model.addAlert(makeAlert("Neighbour list vanished", "262-01 LAC 4711 CI 20113",
                             "262-01 LAC 4711 CI 20113 had 6 neighbours, none in 3 cycles"),
                   utcTime(59));
    model.addAlert(makeAlert("Same cell, new area code", "262-01 LAC 4712 CI 20113",
                             "262-01 LAC 4712 CI 20113 was LAC 4711", std::pair{52.52, -13.405}),
                   utcTime(3600));

    struct Case {
        int row;
        int column;
        const char* text;
    };
    // The alert added last is row 0. Its 10:00:00 UTC plus 3600 seconds is 11:00:00 UTC, shown as
    // 13:00:00 two hours east.
    const Case cases[] = {
        {0, CellWatchAlertModel::TimeColumn, "2024-05-01 13:00:00"},
        {0, CellWatchAlertModel::RuleColumn, "Same cell, new area code"},
        {0, CellWatchAlertModel::CellColumn, "262-01 LAC 4712 CI 20113"},
        {0, CellWatchAlertModel::DetailsColumn, "262-01 LAC 4712 CI 20113 was LAC 4711"},
        {0, CellWatchAlertModel::PositionColumn, "52.5200000, -13.4050000"},
        {1, CellWatchAlertModel::TimeColumn, "2024-05-01 12:00:59"},
        {1, CellWatchAlertModel::PositionColumn, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(model.data(model.index(c.row, c.column)).toString(), c.text) << c.row << "," << c.column;

    QStringList titles;
    for (int column = 0; column < model.columnCount(); ++column)
        titles.append(model.headerData(column, Qt::Horizontal).toString());
    EXPECT_EQ(titles, (QStringList{"Time", "Rule", "Cell", "Details", "Position"}));
}

TEST(CellWatchAlertModel, clearRemovesEveryAlert)
{
    CellWatchAlertModel model;
    addNumbered(model, 1, 2);
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    // The model must still take alerts after clear(), starting again at row 0.
    addNumbered(model, 3, 3);
    EXPECT_EQ(rule(model, 0), "alert 3");
}
