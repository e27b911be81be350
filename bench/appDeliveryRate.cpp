// Deliveries per second through the channel with 2,000 items: a delivering thread runs the
// Simulation backend's tick as fast as it can (what "SimulationInterval" 1 asks for and more)
// through the real SingleProcessChannel into the real item widgets, while the GUI thread runs
// its event loop. Reports the delivery rate, the longest stall of a 10 ms timer on the GUI
// thread, and whether every control shows its item's latest value once deliveries stop.
// Run: app_delivery_rate [seconds] (default 3).

#include "GeneratedPages.h"
#include "app/BackendSimulation.h"
#include "app/SingleProcessChannel.h"
#include "gui/ColorText.h"
#include "gui/GuiDefinition.h"
#include "gui/TextItem.h"
#include "platform/MessagePresenter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using generated_pages::itemId;
using generated_pages::itemsPerPage;
using generated_pages::pages;

int staleControls()
{
    int stale = 0;
    for (int page = 0; page < pages; ++page) {
        for (int item = 0; item < itemsPerPage; ++item) {
            for (Item* found : GuiDefinition::instance().findItems(itemId(page, item), -1)) {
                auto* text = dynamic_cast<TextItem*>(found);
                if (text != nullptr && text->edit() != nullptr &&
                    text->edit()->text().toStdString() != text->getValue())
                    ++stale;
            }
        }
    }
    return stale;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    if (!generated_pages::open())
        return 1;

    const SharedItemList names = GuiDefinition::instance().getItemNames();
    BackendSimulation::storeItemList(names.get());
    std::atomic<bool> delivering{true};
    std::atomic<long long> ticks{0};
    std::thread channelThread([&] {
        BackendSimulation backend;
        SingleProcessChannel channel;
        while (delivering.load(std::memory_order_relaxed)) {
            backend.deliverRandomValues(channel);
            ticks.fetch_add(1, std::memory_order_relaxed);
        }
    });

    QElapsedTimer sinceTick;
    sinceTick.start();
    qint64 longestStallMs = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout,
                     [&] { longestStallMs = std::max(longestStallMs, sinceTick.restart()); });
    heartbeat.start(10);
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    delivering.store(false);
    channelThread.join();
    const double elapsed = wall.nsecsElapsed() / 1e9;
    heartbeat.stop();

    QTest::qWait(500); // the posted updates that were still queued
    const int stale = staleControls();
    const double rate = static_cast<double>(ticks.load()) * static_cast<double>(names->size()) / elapsed;
    std::printf("%zu items, %lld ticks in %.2f s: %.0f deliveries per second (target at least 100000: %s)\n",
                names->size(), ticks.load(), elapsed, rate, rate >= 100000 ? "met" : "NOT met");
    std::printf("longest gap between 10 ms GUI timer ticks while delivering: %lld ms\n", longestStallMs);
    std::printf("controls not showing their item's latest value afterwards: %d\n", stale);
    return stale == 0 ? 0 : 1;
}
