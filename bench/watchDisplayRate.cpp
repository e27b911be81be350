// What the cell watch costs the display: a delivering thread runs the Simulation backend's tick
// through the real SingleProcessChannel into 2,000 real item widgets, followed by one module
// cycle (the serving cell, eight neighbours, registration and signal) and its
// update end, once without the watch and once with the watch observing every delivery and
// running its rules at every update end. Each at a steady 300,000 deliveries a second and as
// fast as it can. The module's cells change every cycle (a drive through 5,000 cells), so the
// rules look up, insert and drop entries, and now and then fire. Reports the rates and the
// slowdown at the steady rate (target: under 5 %).
// Run: watch_display_rate [seconds per stretch] (default 5).

#include "GeneratedPages.h"
#include "app/BackendSimulation.h"
#include "app/SingleProcessChannel.h"
#include "gui/GuiDefinition.h"
#include "platform/MessagePresenter.h"
#include "watch/qt/CellWatchObserver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kOfferedRate = 300000;
constexpr int kNeighbours = 8;
constexpr int kCells = 5000;

struct Delivery {
    std::string id;
    int index;
    std::string value;
};

// One cycle of a module on cell `cell` of a drive: every cell item, the neighbours' items at
// eight indexes, registration and signal.
std::vector<Delivery> moduleCycle(int cell)
{
    const bool lte = cell % 3 != 0;
    const std::string id = std::to_string(20000 + cell);
    std::vector<Delivery> cycle = {
        {"cell.rat", -1, lte ? "LTE" : "GSM"},
        {"cell.state", -1, "idle"},
        {"cell.mcc", -1, "262"},
        {"cell.mnc", -1, "01"},
        {"cell.lac", -1, lte ? "" : std::to_string(4700 + cell / 50)},
        {"cell.tac", -1, lte ? std::to_string(4700 + cell / 50) : ""},
        {"cell.id", -1, id},
        {"cell.channel", -1, std::to_string(lte ? 1300 + cell % 7 : 60 + cell % 40)},
        {"cell.band", -1, lte ? "B3" : "EGSM900"},
        {"cell.bsic", -1, lte ? "" : std::to_string(cell % 64)},
        {"cell.pci", -1, lte ? std::to_string(cell % 504) : ""},
        {"cell.rxlev_dbm", -1, lte ? "" : "-71"},
        {"cell.rsrp_dbm", -1, lte ? "-95" : ""},
        {"cell.rsrq_db", -1, lte ? "-11" : ""},
        {"cell.rssi_dbm", -1, lte ? "-65" : ""},
        {"cell.sinr_db", -1, lte ? "12" : ""},
        {"cell.c1", -1, lte ? "" : "30"},
        {"cell.c2", -1, lte ? "" : "30"},
        {"reg.cs", -1, "home"},
        {"reg.ps", -1, "home"},
        {"reg.eps", -1, lte ? "home" : "not registered"},
        {"sig.rsrp_dbm", -1, lte ? "-95" : ""},
        {"sig.csq_dbm", -1, "-71"},
        {"net.operator", -1, "26201"},
    };
    for (int k = 0; k < kNeighbours; ++k) {
        for (const char* item : {"nb.rat", "nb.channel", "nb.bsic", "nb.pci", "nb.lac", "nb.id",
                                 "nb.rxlev_dbm", "nb.rsrp_dbm", "nb.rsrq_db", "nb.c1", "nb.c2"}) {
            cycle.push_back({item, k, std::to_string(100 + k)});
        }
    }
    return cycle;
}

// Deliveries a second over `seconds` (the display's ticks and the module cycles together), the
// GUI thread running its event loop meanwhile; offered 0 delivers as fast as it can.
double deliveryRate(int seconds, std::size_t itemCount, double offered)
{
    using Clock = std::chrono::steady_clock;
    std::vector<std::vector<Delivery>> cycles;
    for (int cell = 0; cell < kCells; ++cell)
        cycles.push_back(moduleCycle(cell));
    const std::size_t perTick = itemCount + cycles.front().size();
    std::atomic<bool> delivering{true};
    std::atomic<long long> delivered{0};
    std::thread channelThread([&] {
        BackendSimulation backend;
        SingleProcessChannel channel;
        const auto start = Clock::now();
        const std::chrono::duration<double> tickPeriod(offered > 0 ? static_cast<double>(perTick) / offered
                                                                   : 0);
        for (long long tick = 0; delivering.load(std::memory_order_relaxed); ++tick) {
            if (offered > 0)
                std::this_thread::sleep_until(start +
                                              std::chrono::duration_cast<Clock::duration>(tickPeriod * tick));
            backend.deliverRandomValues(channel);
            const std::vector<Delivery>& cycle = cycles[static_cast<std::size_t>(tick) % cycles.size()];
            for (const Delivery& item : cycle)
                channel.setText(item.id.c_str(), item.value.c_str(), item.index);
            channel.endUpdate();
            delivered.fetch_add(static_cast<long long>(itemCount + cycle.size()), std::memory_order_relaxed);
        }
    });
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    delivering.store(false);
    channelThread.join();
    const double elapsed = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    QTest::qWait(300);
    return static_cast<double>(delivered.load()) / elapsed;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    if (!generated_pages::open())
        return 1;
    const SharedItemList names = GuiDefinition::instance().getItemNames();
    BackendSimulation::storeItemList(names.get());

    const double plainPaced = deliveryRate(seconds, names->size(), kOfferedRate);
    const double plainFlat = deliveryRate(seconds, names->size(), 0);
    long long cycleClock = 0;
    CellWatchObserver watch(CellWatchSettings{}, GuiDefinition::instance(), [&cycleClock] {
        return cycleClock += 1000000; // a module cycle a second, as a module polls
    });
    GuiDefinition::instance().addObserver(&watch);
    const double watchedPaced = deliveryRate(seconds, names->size(), kOfferedRate);
    const double watchedFlat = deliveryRate(seconds, names->size(), 0);
    GuiDefinition::instance().removeObserver(&watch);

    const auto slowdownOf = [](double without, double with) {
        return without > 0 ? (without - with) / without * 100 : 0;
    };
    const double pacedSlowdown = slowdownOf(plainPaced, watchedPaced);
    std::printf("%zu display items and a module cycle of %zu items a tick, %d s a stretch\n", names->size(),
                moduleCycle(0).size(), seconds);
    std::printf("offered %.0f deliveries/s: %.0f delivered without the watch, %.0f with it "
                "(%lld alerts)\n",
                kOfferedRate, plainPaced, watchedPaced, watch.alertCount());
    std::printf("slowdown at the offered rate: %.1f %% (target < 5 %%: %s)\n", pacedSlowdown,
                pacedSlowdown < 5 ? "met" : "NOT met");
    std::printf("as fast as possible: %.0f deliveries/s without the watch, %.0f with it (%.1f %% slower)\n",
                plainFlat, watchedFlat, slowdownOf(plainFlat, watchedFlat));
    return 0;
}
