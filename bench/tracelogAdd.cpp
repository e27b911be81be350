// Adding events to the History window with "LoggerLimit" 500: from the GUI thread and from a
// second thread (as the channel thread does), with and without "Save to File". Reports events
// per second (items_per_second), the rows the list holds afterwards (never above the limit)
// and how much the resident memory grew between the first and the last iteration.

#include "platform/qt/GuiThread.h"
#include "tracelog/CLogWindowView.h"
#include "tracelog/HistoryLogLink.h"
#include "tracelog/KVTLogFrame.h"
#include "tracelog/TraceHistory.h"
#include "tracelog/TraceListBox.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

constexpr int eventsPerIteration = 100000;
constexpr int loggerLimit = 500;

QTemporaryDir* logDirectory = nullptr;

// The first two numbers of statm are the total and the resident size in pages; with pages of 4096
// bytes, 1000 resident pages give 4000 kB. An unreadable file gives 0.
long residentKilobytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

TraceListBox& historyList()
{
    return *theHistoryLog.view()->list();
}

// Saving is switched off first in either case, so a run does not inherit the state of the one
// before. The asker supplies the name bench.log in the temporary directory and is set before
// saving goes on.
void setSaving(bool on)
{
    TraceListBox& list = historyList();
    list.setSavingToFile(false);
    if (!on)
        return;
    list.setFileNameAsker([](const std::string&, std::string& fileName) {
        fileName = logDirectory->filePath("bench.log").toStdString();
        return true;
    });
    list.setSavingToFile(true);
}

void addEvents()
{
    for (int i = 0; i < eventsPerIteration; ++i)
        theHistoryLog.add(
            std::make_unique<TraceHistory>("RxLev_Trans", std::to_string(-60 - i % 50) + " dBm"));
}

// Runs the GUI thread's queue until everything posted before this call has run.
void drainGuiThread()
{
    // The posted lambda refers to this local flag, so the function must not return before it has
    // run.
    std::atomic<bool> drained{false};
    GuiThread::post([&drained] { drained = true; });
    while (!drained)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void report(benchmark::State& state, long residentAfterFirst)
{
    state.SetItemsProcessed(state.iterations() * eventsPerIteration);
    state.counters["rows"] = historyList().rowCount();
    state.counters["rss_growth_kB"] = static_cast<double>(residentKilobytes() - residentAfterFirst);
    setSaving(false);
}

void addFromGuiThread(benchmark::State& state)
{
    setSaving(state.range(0) != 0);
    long residentAfterFirst = 0;
    for (auto _ : state) {
        addEvents();
        drainGuiThread();
        // Zero means no iteration has ended yet; with five iterations the growth covers the last
        // four, leaving out what the first fill allocates.
        if (residentAfterFirst == 0)
            residentAfterFirst = residentKilobytes();
    }
    report(state, residentAfterFirst);
}

void addFromSecondThread(benchmark::State& state)
{
    setSaving(state.range(0) != 0);
    long residentAfterFirst = 0;
    for (auto _ : state) {
        std::atomic<bool> producerDone{false};
        std::thread producer([&producerDone] {
            addEvents();
            producerDone = true;
        });
        // The time limit brings the thread back to look at producerDone, whose setting posts no
        // event that would wake it.
        while (!producerDone)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        // Joined before draining, so the drain's marker is queued behind everything the producer
        // posted.
        producer.join();
        drainGuiThread();
        if (residentAfterFirst == 0)
            residentAfterFirst = residentKilobytes();
    }
    report(state, residentAfterFirst);
}

BENCHMARK(addFromGuiThread)
    ->ArgName("save")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Real time is the measure because CPU time would leave out the producer thread's work.
BENCHMARK(addFromSecondThread)
    ->ArgName("save")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Must precede QApplication, which picks the platform when it is built; the 0 leaves a
    // platform chosen by the caller in force.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    QTemporaryDir directory;
    logDirectory = &directory;
    QMainWindow window;
    auto* area = new QMdiArea;
    window.setCentralWidget(area);
    window.resize(900, 500);
    window.show();
    // historyList() reads the view of this window, so it is opened before a benchmark runs.
    theHistoryLog.openWindow(area, loggerLimit)->showMaximized();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
