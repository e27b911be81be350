// The display's delivery rate with and without a session recording, in one run: a delivering
// thread runs the Simulation backend's tick through the real SingleProcessChannel into 2,000
// real item widgets, first without recording, then with every delivery also handed to a
// RecordingWriter (as the session recorder does, from the delivering thread); each once as fast
// as it can and once at a steady 300,000 deliveries a second. Reports the rates, the slowdown
// at the steady rate (target: no more than 15 %), and whether the writer kept up (every
// delivery committed, no failure).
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
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The rate the recording must sustain while the display keeps its own.
constexpr double kOfferedRate = 300000;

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
// running its event loop meanwhile: as fast as the delivering thread can (offered 0), or ticks
// offered at a steady pace of `offered` deliveries a second (a thread that falls behind goes
// on without sleeping until it is back on time).
double deliveryRate(int seconds, std::size_t itemCount, double offered = 0)
{
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> delivering{true};
    std::atomic<long long> ticks{0};
    std::thread channelThread([&] {
        BackendSimulation backend;
        SingleProcessChannel channel;
        const auto start = Clock::now();
        const std::chrono::duration<double> tickPeriod(offered > 0 ? static_cast<double>(itemCount) / offered
                                                                   : 0);
        for (long long tick = 0; delivering.load(std::memory_order_relaxed); ++tick) {
            if (offered > 0)
                std::this_thread::sleep_until(start +
                                              std::chrono::duration_cast<Clock::duration>(tickPeriod * tick));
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

struct RecordedStretch {
    bool started = false;
    double rate = 0;
    bool keptUp = false;
    std::int64_t committed = 0;
    std::string failure;
};

// deliveryRate() with every delivery also recorded into a new file in `directory`, which is
// removed afterwards.
RecordedStretch recordedStretch(const std::filesystem::path& directory, int seconds, std::size_t itemCount,
                                double offered)
{
    RecordedStretch stretch;
    const std::string path =
        (directory / ("recording_display_rate-" + std::to_string(::getpid()) + ".kvtrec")).string();
    RecordingWriter writer;
    if (!writer.start(path, SessionFacts{})) {
        std::fprintf(stderr, "cannot record: %s\n", writer.failure().c_str());
        return stretch;
    }
    stretch.started = true;
    WriterObserver observer(writer);
    GuiDefinition::instance().addObserver(&observer);
    stretch.rate = deliveryRate(seconds, itemCount, offered);
    GuiDefinition::instance().removeObserver(&observer);
    writer.stop();
    stretch.keptUp = !writer.hasFailed();
    stretch.committed = writer.committedRows();
    stretch.failure = writer.failure();
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path + suffix);
    return stretch;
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

    const double plainPaced = deliveryRate(seconds, names->size(), kOfferedRate);
    const RecordedStretch paced = recordedStretch(directory, seconds, names->size(), kOfferedRate);
    const double plain = deliveryRate(seconds, names->size());
    const RecordedStretch flat = recordedStretch(directory, seconds, names->size(), 0);
    if (!paced.started || !flat.started)
        return 1;

    const auto slowdownOf = [](double without, double with) {
        return without > 0 ? (without - with) / without * 100 : 0;
    };
    const double pacedSlowdown = slowdownOf(plainPaced, paced.rate);
    std::printf("%zu items, %d s a stretch\n", names->size(), seconds);
    std::printf("offered %.0f deliveries/s: %.0f delivered without recording, %.0f while recording\n",
                kOfferedRate, plainPaced, paced.rate);
    std::printf("slowdown at the offered rate: %.1f %% (target <= 15 %%: %s)\n", pacedSlowdown,
                pacedSlowdown <= 15 ? "met" : "NOT met");
    std::printf("recording at the offered rate kept up: %s, %lld rows committed%s%s\n",
                paced.keptUp ? "yes" : "no", static_cast<long long>(paced.committed),
                paced.keptUp ? "" : ": ", paced.failure.c_str());
    std::printf("as fast as possible: %.0f deliveries/s without recording, %.0f while recording "
                "(%.1f %% slower; recording %s)\n",
                plain, flat.rate, slowdownOf(plain, flat.rate),
                flat.keptUp ? "kept up" : ("stopped: " + flat.failure).c_str());
    const bool keptUp = paced.keptUp;
    return keptUp ? 0 : 1;
}
