// CPU that charts cost on the GUI thread: one chart window with 20 series, each fed 10 values
// a second from a delivering thread through the GUI definition's observers, with ten minutes
// of history already drawn. Measures the GUI thread's own CPU time over the period.
// Run: charts_cpu [seconds] (default 20).

#include "charts/ChartFeed.h"
#include "charts/ChartWindow.h"
#include "gui/GuiDefinition.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <time.h>

namespace {

// Each series gets its own id and phase; with the rate below this makes 20 * 10 = 200 updates a
// second.
constexpr int kSeries = 20;
// The delivering thread turns this into whole milliseconds, 1000 / 10 = 100. A rate that does not
// divide 1000 is rounded there: 300 would give a 3 ms period.
constexpr int kValuesPerSecond = 10;
constexpr double kTargetPercent = 5.0;

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Counts the calling thread alone, so both readings of a difference must come from the same
// thread, here the GUI thread.
double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A sine from -105 to -45 with a period of about 126 s, cut to whole numbers; each series is
// shifted by one radian so that the curves do not coincide.
std::string valueAt(int series, double timeMs)
{
    return std::to_string(static_cast<int>(-75 + 30 * std::sin(timeMs / 20000.0 + series)));
}

std::vector<std::string> itemIds()
{
    std::vector<std::string> ids;
    for (int series = 0; series < kSeries; ++series)
        ids.push_back("Item" + std::to_string(series));
    return ids;
}

} // namespace

int main(int argc, char* argv[])
{
    // Must precede the QApplication, which picks its platform plugin when constructed.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // atoi gives 0 for text that is no number, and max raises that to 1 second.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const std::vector<std::string> ids = itemIds();

    GuiDefinition definition;
    ChartFeed feed(&definition);
    ChartWindow window(feed);
    window.resize(1024, 640);
    for (const std::string& id : ids)
        window.addSeries(id, -1, id);
    // Ten minutes of history, so the view is full from the start.
    const double start = feed.now();
    // 600,000 ms in steps of 100 ms: about 6,000 points for each series, 120,000 in all. They go
    // directly to the feed because they carry their own past times.
    for (double t = start - 600000; t < start; t += 1000.0 / kValuesPerSecond) {
        for (int series = 0; series < kSeries; ++series)
            feed.deliver(ids[series], -1, valueAt(series, t), t);
    }
    feed.drain();
    window.show();
    window.refresh();

    std::atomic<bool> running{true};
    std::thread channel([&] {
        using namespace std::chrono;
        auto next = steady_clock::now();
        while (running.load()) {
            // The deadline advances by a fixed period instead of restarting from the wake-up, so
            // delays do not add up and the rate holds.
            next += milliseconds(1000 / kValuesPerSecond);
            std::this_thread::sleep_until(next);
            const double now = feed.now();
            for (int series = 0; series < kSeries; ++series)
                definition.updateItem(ids[series], valueAt(series, now), -1);
        }
    });

    // Settle for a second, then measure.
    double cpuBefore = 0;
    double processBefore = 0;
    QElapsedTimer wall;
    // The lambda runs in the event loop, hence on the GUI thread whose clock it reads. The quit
    // timer starts only after the baselines are taken.
    QTimer::singleShot(1000, &application, [&] {
        cpuBefore = threadCpuSeconds();
        processBefore = processCpuSeconds();
        wall.start();
        QTimer::singleShot(seconds * 1000, &application, &QApplication::quit);
    });
    application.exec();
    // Read before the join, so that waiting for the other thread stays out of the figures.
    const double cpu = threadCpuSeconds() - cpuBefore;
    const double process = processCpuSeconds() - processBefore;
    const double elapsed = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    running.store(false);
    channel.join();

    // Divided by the measured time, since timers can fire late: 0.5 s of CPU over 20 s is 2.5 %.
    const double percent = 100.0 * cpu / elapsed;
    std::printf("Chart with %d series at %d values a second each, %s platform: GUI thread %.2f %% of one "
                "core over %.1f s (target under %.0f %%: %s); whole process with the delivering thread "
                "%.2f %%\n",
                kSeries, kValuesPerSecond, qPrintable(QApplication::platformName()), percent, elapsed,
                kTargetPercent, percent < kTargetPercent ? "met" : "NOT met", 100.0 * process / elapsed);
    // A missed target shows only in the printed text, not in the exit code.
    return 0;
}
