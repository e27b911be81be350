// The display's delivery rate with and without a session recording, in one run: a delivering
// thread runs the Simulation backend's tick as fast as it can through the real
// SingleProcessChannel into 2,000 real item widgets, first for a stretch without recording,
// then for a stretch with every delivery also handed to a RecordingWriter (as the session
// recorder does, from the delivering thread). Reports both rates, the slowdown (target: no more
// than 15 %), and whether the writer kept up (every delivery committed, no failure).
// Run: recording_display_rate [seconds per stretch] (default 5) [directory] (default /dev/shm or /tmp).

#include "GeneratedPages.h"
#include "app/BackendSimulation.h"
#include "app/SingleProcessChannel.h"
#include "gui/GuiDefinition.h"
#include "gui/ItemObserver.h"
#include "platform/MessagePresenter.h"
#include "recording/RecordingWriter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// What the session recorder does with a delivery: hands it to the writer.
class WriterObserver : public ItemObserver {
  public:
    explicit WriterObserver(RecordingWriter& writer) : writer_(writer) {}
    void valueDelivered(const std::string& itemId, int index, const std::string& text) override
    {
        writer_.appendValue(itemId, index, text);
    }
    void colourChanged(const std::string&, int, bool, COLORREF, ColourSource) override {}

  private:
    RecordingWriter& writer_;
};

// Deliveries a second through the channel into the widgets over `seconds`, the GUI thread
// running its event loop meanwhile.
double deliveryRate(int seconds, std::size_t itemCount)
{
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
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    delivering.store(false);
    channelThread.join();
    const double elapsed = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    QTest::qWait(300); // the posted updates that were still queued
    return static_cast<double>(ticks.load()) * static_cast<double>(itemCount) / elapsed;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::filesystem::path directory = argc > 2 ? std::filesystem::path(argv[2])
                                            : std::filesystem::exists("/dev/shm") ? "/dev/shm"
                                                                                  : "/tmp";
    if (!generated_pages::open())
        return 1;
    const SharedItemList names = GuiDefinition::instance().getItemNames();
    BackendSimulation::storeItemList(names.get());

    const double plain = deliveryRate(seconds, names->size());

    const std::string path =
        (directory / ("recording_display_rate-" + std::to_string(::getpid()) + ".kvtrec")).string();
    RecordingWriter writer;
    if (!writer.start(path, SessionFacts{})) {
        std::fprintf(stderr, "cannot record: %s\n", writer.failure().c_str());
        return 1;
    }
    WriterObserver observer(writer);
    GuiDefinition::instance().addObserver(&observer);
    const double recording = deliveryRate(seconds, names->size());
    GuiDefinition::instance().removeObserver(&observer);
    writer.stop();
    const bool keptUp = !writer.hasFailed();
    const std::int64_t committed = writer.committedRows();
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path + suffix);

    const double slowdown = plain > 0 ? (plain - recording) / plain * 100 : 0;
    std::printf("%zu items, %d s a stretch\n", names->size(), seconds);
    std::printf("display without recording: %.0f deliveries/s\n", plain);
    std::printf("display while recording:   %.0f deliveries/s (target >= 300000: %s)\n", recording,
                recording >= 300000 ? "met" : "NOT met");
    std::printf("slowdown: %.1f %% (target <= 15 %%: %s)\n", slowdown, slowdown <= 15 ? "met" : "NOT met");
    std::printf("recording kept up: %s, %lld rows committed%s%s\n", keptUp ? "yes" : "no",
                static_cast<long long>(committed), keptUp ? "" : ": ",
                keptUp ? "" : writer.failure().c_str());
    return keptUp ? 0 : 1;
}
