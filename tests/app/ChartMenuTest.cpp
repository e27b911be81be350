// Charts inside a running KVT: "Chart" in an item's menu opens a chart child window with its
// tab (or adds to the active one), values from the channel reach it while the session
// recording still gets them, and File > Print serves the chart.

#include "AppTestSupport.h"

#include "app/CKVTApp.h"
#include "app/CMainFrame.h"
#include "app/MdiTabBar.h"
#include "app/PrintRouter.h"
#include "app/ProcessModel.h"
#include "charts/ChartFeed.h"
#include "charts/ChartWindow.h"
#include "gui/GuiDefinition.h"
#include "gui/TextItem.h"
#include "session/RecordingControls.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

namespace {

testing::Environment* const qtEnvironment = testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

QAction* chartEntryOf(const std::string& itemId, int index)
{
    const std::vector<Item*> items = GuiDefinition::instance().findItems(itemId, index);
    auto* text = items.empty() ? nullptr : dynamic_cast<TextItem*>(items.front());
    if (text == nullptr)
        return nullptr;
    for (QAction* entry : text->getPopupMenu()->actions()) {
        if (entry->text() == "Chart")
            return entry;
    }
    return nullptr;
}

std::vector<ChartWindow*> chartWindows(CMainFrame* frame)
{
    std::vector<ChartWindow*> charts;
    for (QMdiSubWindow* window : frame->mdiArea()->subWindowList()) {
        if (auto* chart = qobject_cast<ChartWindow*>(window->widget()))
            charts.push_back(chart);
    }
    return charts;
}

// One start-up per process (the definition, channel thread and logs are singletons).
TEST(ChartMenuTest, chartEntryOpensATabbedChartThatFollowsTheChannelBesideTheRecording)
{
    WorkingDirectory directory;
    // The simulation is slowed to a crawl, so that the test is the only one delivering.
    directory.write("KVT.ini", settingsText("SingleProcess", "Simulation",
                                            "  <GuiDefinitionFile>pages.xml</GuiDefinitionFile>\n"
                                            "  <SimulationInterval>1000000</SimulationInterval>\n"
                                            "  <RecordFile>drive.kvtrec</RecordFile>\n"));
    directory.copyFixture("three_pages.xml", "pages.xml");
    ScriptedMessagePresenter presenter;
    CKVTApp app;
    ASSERT_TRUE(app.initInstance());
    CMainFrame* frame = app.mainFrame();
    RecordingControls* controls = frame->recordingControls();
    ASSERT_TRUE(controls->isRecording());

    QAction* chart = chartEntryOf("RxLev", -1);
    ASSERT_NE(chart, nullptr);
    ASSERT_TRUE(chart->isEnabled());
    chart->trigger();
    std::vector<ChartWindow*> charts = chartWindows(frame);
    ASSERT_EQ(charts.size(), 1u);
    QMdiSubWindow* chartFrame = frame->mdiArea()->activeSubWindow();
    ASSERT_NE(chartFrame, nullptr);
    EXPECT_EQ(chartFrame->widget(), charts.front());
    EXPECT_GE(frame->tabBar()->tabOf(chartFrame), 0);
    EXPECT_EQ(frame->tabBar()->tabText(frame->tabBar()->tabOf(chartFrame)), "Chart");
    EXPECT_TRUE(PrintRouter::canPrint(chartFrame));

    // The chart window is active, so the next item joins it.
    QAction* elementChart = chartEntryOf("NC_RxLev", 2);
    ASSERT_NE(elementChart, nullptr);
    elementChart->trigger();
    EXPECT_EQ(chartWindows(frame).size(), 1u);
    ASSERT_EQ(charts.front()->seriesCount(), 2);
    EXPECT_EQ(charts.front()->seriesName(1), "NC_RxLev[2]");

    KVTChannel* channel = getChannel();
    channel->setInt64("RxLev", 42, -1);
    channel->setText("RxLev", "no cell", -1);
    channel->setInt64("RxLev", 43, -1);
    channel->setText("NC_RxLev", "17", 2);
    const ChartSeriesBuffer* level = ChartFeed::instance().buffer("RxLev", -1);
    const ChartSeriesBuffer* element = ChartFeed::instance().buffer("NC_RxLev", 2);
    ASSERT_NE(level, nullptr);
    ASSERT_NE(element, nullptr);
    ASSERT_TRUE(
        eventually([&] { return level->points().size() >= 3 && !element->points().empty(); }, 5000ms));
    EXPECT_EQ(level->points()[0].value, 42);
    EXPECT_TRUE(level->points()[1].isGap());
    EXPECT_EQ(level->points()[2].value, 43);
    EXPECT_EQ(element->points()[0].value, 17);
    EXPECT_TRUE(eventually([&] { return charts.front()->seriesLines(0).size() == 2; }, 5000ms))
        << "the chart draws what arrived, broken at the text";
    // The recording still receives every delivery.
    EXPECT_TRUE(eventually([&] { return controls->recorder().writer().committedRows() >= 4; }, 5000ms));

    frame->close();
    EXPECT_TRUE(eventually([&] { return !frame->isVisible(); }, 5000ms));
}

} // namespace
