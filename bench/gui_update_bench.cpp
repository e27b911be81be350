// Value deliveries into 2,000 visible text items with one threshold each, from a second thread
// (as the channel thread delivers them) through GuiDefinition::updateItem and the hand-over of
// the widget writes to the GUI thread. Values sweep across the threshold, so colours change
// too. Prints deliveries per second on the delivering thread, and the GUI thread's
// responsiveness: the longest gap between ticks of a 5 ms timer while deliveries run.

#include "gui_bench_definition.h"

#include "gui/CKVTView.h"
#include "gui/GuiDefinition.h"
#include "gui/GuiDefinitionLoader.h"
#include "gui/TextItem.h"
#include "platform/xml/XmlPlatform.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <time.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int pages = 8;
constexpr int rowsPerPage = 250;
// With 8 * 250 = 2,000 items this makes 2,000 full rounds, one value for each item in each round.
constexpr int deliveries = 4000000;

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    XmlPlatform xml;
    QTemporaryDir directory;
    const std::string fileName = directory.filePath("bench.xml").toStdString();
    // 25 rows of 10 boxes per page: 8 pages of about 520 x 930 pixels show all 2,000 at once.
    writeBenchDefinition(fileName, pages, rowsPerPage, 10, false, true);
    GuiDefinition definition;
    if (GuiDefinitionLoader(definition).load(fileName) == nullptr)
        return 1;
    std::vector<std::unique_ptr<CKVTView>> views;
    for (int page = 0; page < pages; ++page) {
        views.push_back(std::make_unique<CKVTView>(definition));
        // The margin leaves some room beyond the page's content; the check below confirms that the
        // viewport really covers it.
        views.back()->resize(views.back()->scrollSize() + QSize(4, 4));
        views.back()->show();
    }
    // Lets the pending show and resize events take effect before the viewport sizes are read.
    QCoreApplication::processEvents();

    std::vector<std::string> ids;
    // The ids must match those writeBenchDefinition puts in the file, "ITEM_<page>_<n>"; an item's
    // index here is page * 250 + row.
    for (int page = 0; page < pages; ++page)
        for (int row = 0; row < rowsPerPage; ++row)
            ids.push_back("ITEM_" + std::to_string(page) + "_" + std::to_string(row));
    // Boxes scrolled out of view would need no painting and make the result look better than it
    // is, so the run stops instead.
    for (const auto& view : views) {
        if (view->viewport()->width() < view->scrollSize().width() ||
            view->viewport()->height() < view->scrollSize().height()) {
            std::fprintf(stderr, "not every item is visible: viewport %dx%d, page %dx%d\n",
                         view->viewport()->width(), view->viewport()->height(), view->scrollSize().width(),
                         view->scrollSize().height());
            return 1;
        }
    }

    // Reads the calling thread's clock; both calls are made on the GUI thread, so the delivering
    // thread's work is not included.
    const auto threadCpuSeconds = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    };
    const double guiCpuStart = threadCpuSeconds();
    std::atomic<bool> done{false};
    // Needs no atomic: the delivering thread writes it, and the main thread reads it only after
    // the join.
    double seconds = 0;
    std::thread channel([&] {
        const Clock::time_point start = Clock::now();
        // The item is i modulo 2,000 and the value is the round modulo 100. For example, i =
        // 102,005 delivers "51" to item 5. Rounds 0 to 49 lie below the threshold of 50 and rounds
        // 50 to 99 do not, so a box changes sides twice in 100 rounds.
        for (int i = 0; i < deliveries; ++i)
            definition.updateItem(ids[static_cast<std::size_t>(i) % ids.size()],
                                  std::to_string((i / static_cast<int>(ids.size())) % 100), -1);
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        done = true;
    });

    Clock::time_point lastTick = Clock::now();
    double longestGapMs = 0;
    std::vector<double> gaps;
    QTimer ticker;
    // The ticker runs on the GUI thread, so whatever keeps that thread busy delays the tick and
    // shows up as a longer gap. A gap near 5 ms means the thread was free.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        const double gap = std::chrono::duration<double, std::milli>(now - lastTick).count();
        longestGapMs = std::max(longestGapMs, gap);
        gaps.push_back(gap);
        lastTick = now;
        // Tested after the gap is recorded, so the last stretch of deliveries is counted too. The
        // loop ends at the first tick that finds the flag set.
        if (done)
            QCoreApplication::quit();
    });
    ticker.start(5);
    QApplication::exec();
    // Taken before the settling below, whose event processing and checks would otherwise be added.
    const double guiCpu = threadCpuSeconds() - guiCpuStart;
    channel.join();

    // Every box must come to show the last value delivered to its item.
    const int lastRound = (deliveries - 1) / static_cast<int>(ids.size());
    // Works out the expected text from the delivery count instead of recording it. With 4,000,000
    // deliveries the last round is 3,999,999 / 2,000 = 1999 and reaches every item, so all boxes
    // should show "99". With one delivery more, only item 0 would have a round 2000 and show "0".
    const auto boxesBehind = [&] {
        int behind = 0;
        for (std::size_t k = 0; k < ids.size(); ++k) {
            const bool deliveredLastRound =
                static_cast<int>(k) <= (deliveries - 1) % static_cast<int>(ids.size());
            const int round = deliveredLastRound ? lastRound : lastRound - 1;
            auto* item = dynamic_cast<TextItem*>(definition.findItems(ids[k], -1).at(0));
            if (item->edit()->text().toStdString() != std::to_string(round % 100))
                ++behind;
        }
        return behind;
    };
    const Clock::time_point settleStart = Clock::now();
    int wrong = boxesBehind();
    // The event loop has ended, so widget writes still queued for this thread are carried out only
    // if events are processed here. The 5 s limit keeps a box that never catches up from hanging
    // the run.
    while (wrong != 0 && Clock::now() - settleStart < std::chrono::seconds(5)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        wrong = boxesBehind();
    }
    const double settleMs = std::chrono::duration<double, std::milli>(Clock::now() - settleStart).count();
    std::printf("items: %zu visible text items, one threshold each\n", ids.size());
    std::printf("deliveries: %d in %.2f s from a second thread = %.0f per second\n", deliveries, seconds,
                deliveries / seconds);
    // The percentiles below index into the gaps by rank and need them in ascending order.
    std::sort(gaps.begin(), gaps.end());
    // Takes the element at the rank rounded down, without interpolation: with 401 gaps, p = 0.99
    // gives index 396. No gaps give 0.
    const auto percentile = [&gaps](double p) {
        return gaps.empty() ? 0.0 : gaps[static_cast<std::size_t>(p * static_cast<double>(gaps.size() - 1))];
    };
    std::printf("GUI thread: gaps between 5 ms timer ticks: median %.1f ms, 99th percentile %.1f ms,"
                " longest %.1f ms (%zu ticks)\n",
                percentile(0.5), percentile(0.99), longestGapMs, gaps.size());
    std::printf("GUI thread CPU time while deliveries ran: %.2f s\n", guiCpu);
    std::printf("all boxes showed their last value %.1f ms after the last delivery;"
                " boxes still behind: %d\n",
                settleMs, wrong);
    // A box that still shows an old value fails the run, whatever the speed.
    return wrong == 0 ? 0 : 1;
}
