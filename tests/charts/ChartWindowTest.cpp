/*
 * Runs the chart window, its feed and the launcher against a real QApplication, with a settable
 * clock in place of the system time. In the window tests, values go into the feed with a time
 * relative to that clock, are drained, and are then checked through the line series, axes, legend,
 * saved image or printed PDF. The last test covers how the launcher picks between the active chart
 * and a new one.
 */
#include "charts/ChartWindow.h"
#include "charts/ChartFeed.h"
#include "charts/ChartLauncher.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QFile>
#include <QImage>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Creates the one QApplication on first use and returns the same one afterwards, since Qt allows a
// single instance per process. It is never deleted, so no destruction order at exit has to be
// kept.
QApplication& testApplication()
{
    // QApplication keeps references to argc and argv for as long as it lives, hence static storage
    // rather than locals.
    static int argc = 1;
    static char name[] = "charts-test";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

constexpr double kNow = 1'800'000'000'000.0; // a fixed "now" in milliseconds since the epoch

std::vector<QPointF> pointsOf(const QLineSeries* line)
{
    const QList<QPointF> points = line->points();
    return {points.begin(), points.end()};
}

// The member order matters: the application must exist before any widget, the clock value before
// the feed whose clock reads it, and the feed before the window built on it. Destruction runs the
// other way round.
class ChartWindowTest : public ::testing::Test {
  protected:
    ChartWindowTest()
    {
        // The lambda reads the member at each call, so a test moves time forward just by adding to
        // now.
        feed.setClock([this] { return now; });
        window.resize(900, 520);
        window.show();
    }

    // Stamps a text relative to the test clock: with secondsAgo 5 the value is dated 5000 ms
    // before now. The index is -1 for a plain item and an element number for a vector.
    void deliver(const char* itemId, int index, double secondsAgo, const char* text)
    {
        feed.deliver(itemId, index, text, now - secondsAgo * 1000);
    }

    // Draining comes first so that the redraw includes what was just delivered.
    void drainAndDraw()
    {
        feed.drain();
        window.refresh();
    }

    QApplication& application = testApplication();
    double now = kNow;
    ChartFeed feed{nullptr};
    ChartWindow window{feed};
};

TEST_F(ChartWindowTest, DrawsAFedSeriesPointForPointFollowingTheClock)
{
    ASSERT_TRUE(window.addSeries("RxLev", -1, "RxLev"));
    EXPECT_FALSE(window.addSeries("RxLev", -1, "RxLev")) << "one series per item";
    deliver("Other", -1, 5, "99"); // not charted
    std::vector<QPointF> expected;
    for (int i = 0; i < 10; ++i) {
        // Runs from -60 at 30 seconds ago to -69 at 21 seconds ago, in rising time order. The
        // expected list is built from the same arithmetic, so a shifted, merged or missing point
        // shows up.
        deliver("RxLev", -1, 30 - i, std::to_string(-60 - i).c_str());
        expected.emplace_back(now - (30 - i) * 1000.0, -60 - i);
    }
    drainAndDraw();

    const auto lines = window.seriesLines(0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(pointsOf(lines.front()), expected);
    EXPECT_EQ(lines.front()->name(), "RxLev");
    EXPECT_EQ(window.timeAxis()->max().toMSecsSinceEpoch(), static_cast<qint64>(kNow));
    // No span has been chosen yet, so this also fixes the default at 600 seconds.
    EXPECT_EQ(window.timeAxis()->min().toMSecsSinceEpoch(), static_cast<qint64>(kNow) - 600 * 1000);
    EXPECT_EQ(feed.buffer("Other", -1), nullptr);
}

TEST_F(ChartWindowTest, TextsLeaveGapsAndTheLegendNamesEachSeriesOnce)
{
    window.addSeries("NC_RXLEV", 2, "NC_RXLEV[2]");
    window.addSeries("TA", -1, "TA");
    int second = 20;
    // The seven texts are stamped 20 down to 14 seconds ago. The two that are not numbers cut the
    // five numbers into runs of 2, 2 and 1, which become the three lines counted below.
    for (const char* text : {"10", "11", "---", "12", "13", "n/a", "14"})
        deliver("NC_RXLEV", 2, second--, text);
    deliver("NC_RXLEV", 1, 3, "77"); // another element of the vector
    deliver("TA", -1, 3, "3");
    drainAndDraw();

    const auto lines = window.seriesLines(0);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]->count(), 2);
    EXPECT_EQ(lines[1]->count(), 2);
    EXPECT_EQ(lines[2]->count(), 1);
    EXPECT_TRUE(lines[2]->pointsVisible()) << "a lone number shows as a point";
    EXPECT_EQ(lines[1]->at(0).y(), 12);
    // The pieces of one series are separate QLineSeries objects, so they must share a colour to
    // read as a single line.
    for (QLineSeries* line : lines)
        EXPECT_EQ(line->pen().color(), window.seriesColour(0));
    EXPECT_NE(window.seriesColour(0), window.seriesColour(1));

    QApplication::processEvents(); // the legend lays out its markers
    QStringList legend;
    // A broken series has several lines and may have as many markers. Counting only the visible
    // ones shows that it is named once.
    for (QLegendMarker* marker : window.chartView()->chart()->legend()->markers()) {
        if (marker->isVisible())
            legend << marker->label();
    }
    EXPECT_EQ(legend, (QStringList{"NC_RXLEV[2]", "TA"}));
}

TEST_F(ChartWindowTest, SpanChoicePauseAndZoomDecideWhatIsShown)
{
    window.addSeries("RxLev", -1, "RxLev");
    // With the default span of 600 seconds this point lies 100 seconds before the left edge. It is
    // still drawn as point 0, so the line enters from the edge instead of starting at the next
    // value.
    deliver("RxLev", -1, 700, "1"); // before the last ten minutes
    deliver("RxLev", -1, 10, "2");
    deliver("RxLev", -1, 5, "3");
    drainAndDraw();
    ASSERT_EQ(window.seriesLines(0).size(), 1u);
    EXPECT_EQ(window.seriesLines(0).front()->at(1).y(), 2) << "the older point only leads the line in";
    EXPECT_LT(window.seriesLines(0).front()->at(0).x(), window.timeAxis()->min().toMSecsSinceEpoch());

    // The axis is checked with no refresh in between, so setting the span must update the view by
    // itself.
    window.setSpanSeconds(3600);
    EXPECT_EQ(window.timeAxis()->min().toMSecsSinceEpoch(), static_cast<qint64>(kNow) - 3600 * 1000);

    window.setPaused(true);
    now += 60000;
    // Dated 59 seconds after the paused view's right edge. The value is still collected during the
    // pause and appears once it ends, making the count 4.
    deliver("RxLev", -1, 1, "4");
    feed.drain();
    window.refresh();
    EXPECT_EQ(window.timeAxis()->max().toMSecsSinceEpoch(), static_cast<qint64>(kNow))
        << "paused: the view stays";
    window.setPaused(false);
    EXPECT_EQ(window.timeAxis()->max().toMSecsSinceEpoch(), static_cast<qint64>(now));
    EXPECT_EQ(window.seriesLines(0).front()->count(), 4);

    // Zooming in also pauses, otherwise the next refresh would move the view back to the clock.
    // The shown span must drop below three quarters of an hour, 2,700,000 ms.
    window.zoomIn();
    EXPECT_TRUE(window.isPaused());
    const qint64 zoomed = window.timeAxis()->min().msecsTo(window.timeAxis()->max());
    EXPECT_LT(zoomed, 3600 * 1000 * 3 / 4);
    now += 60000;
    window.refresh();
    EXPECT_EQ(window.timeAxis()->min().msecsTo(window.timeAxis()->max()), zoomed)
        << "a zoomed view stays put";

    // Goes back to following the clock with the chosen span of 3600 seconds, not the default of
    // 600.
    window.resetZoom();
    EXPECT_FALSE(window.isPaused());
    EXPECT_EQ(window.timeAxis()->max().toMSecsSinceEpoch(), static_cast<qint64>(now));
    EXPECT_EQ(window.timeAxis()->min().msecsTo(window.timeAxis()->max()), 3600 * 1000);
}

// Counts only exact RGB matches. Pixels blended with the background by smoothing are left out, so
// the count is lower than the visible area of a line.
int pixelsOf(const QImage& image, QColor colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y).rgb() == colour.rgb() ? 1 : 0;
    }
    return count;
}

TEST_F(ChartWindowTest, SavedPngShowsEachSeriesInItsColourAndPrintingMakesAPdf)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    window.addSeries("A", -1, "A");
    window.addSeries("B", -1, "B");
    // Feeds 30 samples per series, ten seconds apart. A swings between 10 and 12 while B stays at
    // 20, so the lines never cover each other and both colours can be counted.
    for (int second = 300; second > 0; second -= 10) {
        deliver("A", -1, second, second % 20 == 0 ? "10" : "12");
        deliver("B", -1, second, "20");
    }
    drainAndDraw();
    QApplication::processEvents();

    const QString png = dir.filePath("chart.png");
    ASSERT_TRUE(window.savePng(png));
    QImage image(png);
    ASSERT_FALSE(image.isNull());
    // Far more than the legend's swatch: the lines themselves.
    EXPECT_GT(pixelsOf(image, window.seriesColour(0)), 400);
    EXPECT_GT(pixelsOf(image, window.seriesColour(1)), 400);
    EXPECT_EQ(pixelsOf(image, QColor(0x9467bd)), 0) << "no colour of a series that is not there";

    const QString pdf = dir.filePath("chart.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    window.printTo(printer);
    // The printer object is still alive when the file is read, so what is checked is what printTo
    // has written by the time it returns.
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_TRUE(content.startsWith("%PDF"));
    EXPECT_GT(content.size(), 2000);
}

TEST(ChartLauncher, AddsToTheActiveChartOrOpensANewOne)
{
    testApplication();
    QMdiArea area;
    area.resize(1000, 700);
    area.show();
    ChartFeed feed(nullptr);
    std::vector<QMdiSubWindow*> added;
    // The launcher passes each new sub-window to this callback, which has to place it in the area
    // and show it. The recorded list therefore counts the windows opened, not the series added.
    ChartLauncher launcher(area, feed, [&](QMdiSubWindow* window) {
        added.push_back(window);
        area.addSubWindow(window);
        window->show();
    });

    ChartWindow* first = launcher.chart("RxLev", -1, "RxLev");
    ASSERT_NE(first, nullptr);
    // The first chart is the active sub-window at this point, so it takes the second series and no
    // further window is opened.
    EXPECT_EQ(launcher.chart("NC_RXLEV", 1, "NC_RXLEV[1]"), first);
    EXPECT_EQ(first->seriesCount(), 2);
    EXPECT_EQ(first->seriesName(1), "NC_RXLEV[1]");
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0]->windowTitle(), "Chart");

    // With a page active, a new chart opens.
    QMdiSubWindow* page = area.addSubWindow(new QWidget);
    page->show();
    area.setActiveSubWindow(page);
    ChartWindow* second = launcher.chart("TA", -1, "TA");
    EXPECT_NE(second, first);
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[1]->windowTitle(), "Chart 2");
    EXPECT_EQ(area.activeSubWindow(), added[1]);

    // Activating the first chart sends the next series there, although the second chart already
    // shows the same item. Duplicates are refused per window, not across windows.
    area.setActiveSubWindow(added[0]);
    EXPECT_EQ(launcher.chart("TA", -1, "TA"), first);
    EXPECT_EQ(first->seriesCount(), 3);
    EXPECT_EQ(second->seriesCount(), 1);
}

} // namespace
