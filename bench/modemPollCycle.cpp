// The time of one full poll cycle of the modem engine against the module simulator on its
// pseudo-terminal, per dialect: the engine polls with a 1 ms interval, and the time between two
// deliveries of the cycle items (less that interval) is one cycle's exchanges. Reports the
// median and the slowest of the cycles measured.
// Run: modem_poll_cycle [cycles] (default 200 for each dialect).

#include "channel/KVTChannel.h"
#include "modem/ModemEngine.h"
#include "platform/ChildProcess.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Keeps the moment of every delivered update; nothing else.
class TimingChannel : public KVTChannel {
  public:
    void setDouble(const char*, double, int) override {}
    void setInt64(const char*, std::int64_t, int) override {}
    void setInt(const char*, int, int) override {}
    void setBool(const char*, bool, int) override {}
    void setText(const char*, const char*, int) override {}
    void endUpdate() override
    {
        std::lock_guard lock(lock_);
        updates_.push_back(Clock::now());
    }
    int showMessage(const char*) override { return 0; }
    int messageBox(const char*, int, unsigned, ...) override { return 0; }
    void debugLog(const char*, ...) override {}
    void traceLog(const char*, ...) override {}
    void setTextColor(const std::string&, int, const std::string&) override {}
    void setBackgroundColor(const std::string&, int, const std::string&) override {}

    std::size_t count() const
    {
        std::lock_guard lock(lock_);
        return updates_.size();
    }
    std::vector<Clock::time_point> updates() const
    {
        std::lock_guard lock(lock_);
        return updates_;
    }

  private:
    mutable std::mutex lock_;
    std::vector<Clock::time_point> updates_;
};

// Cycle times in milliseconds, or none when the simulator or the engine did not run.
std::vector<double> measureCycles(const char* dialect, std::size_t cycles)
{
    char pattern[] = "/tmp/kvt-modem-cycle-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return {};
    const std::string link = std::string(pattern) + "/modem";
    std::unique_ptr<ChildProcess> simulator =
        ChildProcess::start({HANDSET_SIM_PROGRAM, "--dialect", dialect, "--symlink", link});
    std::string device;
    std::vector<double> milliseconds;
    if (simulator && simulator->readLine(device, 10000)) {
        TimingChannel channel;
        ModemSettings settings;
        settings.port = link;
        settings.pollIntervalMs = 1;
        ModemEngine engine(channel, settings);
        std::thread polling([&] {
            while (!engine.isStopped())
                engine.poll();
        });
        // The first update is the identity after the start-up; the cycles follow.
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(120);
        while (channel.count() < cycles + 2 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        engine.stop();
        polling.join();
        const std::vector<Clock::time_point> updates = channel.updates();
        for (std::size_t i = 2; i < updates.size(); ++i)
            milliseconds.push_back(
                std::chrono::duration<double, std::milli>(updates[i] - updates[i - 1]).count() -
                settings.pollIntervalMs);
    }
    simulator.reset();
    std::filesystem::remove_all(pattern);
    return milliseconds;
}

} // namespace

int main(int argc, char* argv[])
{
    const std::size_t cycles = argc > 1 ? static_cast<std::size_t>(std::max(1, std::atoi(argv[1]))) : 200;
    int failures = 0;
    for (const char* dialect : {"generic", "quectel", "simcom-cpsi", "simcom-ceng"}) {
        std::vector<double> times = measureCycles(dialect, cycles);
        if (times.empty()) {
            std::fprintf(stderr, "%s: the simulator or the engine did not run\n", dialect);
            ++failures;
            continue;
        }
        std::sort(times.begin(), times.end());
        std::printf(
            "modem engine, %s module simulator: one poll cycle takes %.2f ms (median of %zu), the slowest "
            "%.2f ms\n",
            dialect, times[times.size() / 2], times.size(), times.back());
    }
    return failures == 0 ? 0 : 1;
}
