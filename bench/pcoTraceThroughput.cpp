// Engineering-mode traces per second from the real trace server to delivered item values, and
// the latency from a trace's sending to its value's delivery, with every trace that did not
// arrive counted by where it was lost.
//
// The server obrin runs as its own process in a queue scope of this run and sends
// "EM_FLOOD: seq: S sent_us: T" traces, T being the monotonic clock in microseconds when the
// trace was sent. Its STR2IND table holds that format, so every second flood trace goes
// compressed and is expanded by the viewer. The path is the program's own: PcoInterface (control
// and viewer, with its data task and 200-slot ring) under PcoEmEngine, which polls and sleeps
// its interval, into a channel that counts what reaches the items EM_FLOOD.seq and
// EM_FLOOD.sent_us.
//
// The ring is emptied once per poll, so it carries at most 200 traces per poll period: the
// interval plus the poll's own work (six acknowledged commands, the drain and the delivery).
// With the examples' interval of 500 ms that is below 400 traces a second; at 10,000 a second
// the period must stay below 20 ms. Two ways to offer load:
//
//   --rate N   (the measurement of the target) the server sends N traces a second in steady
//              batches each millisecond, whatever the engine asks for; a server held up for
//              more than 2 ms skips what it missed rather than sending it in a burst (counted).
//   --burst F  every report request is answered with F flood traces at once, two requests a
//              poll. The load then follows the engine's requests, not what was delivered: a
//              data task held up for a poll or two hands its backlog to the ring at once, and
//              the ring drops what exceeds its 200 slots. This shows the ring's limit.
//
// A trace counts as dropped when its sequence number never arrives. The causes are counted
// where they happen: the viewer's ring (full, filtered - a failed expansion does not begin with
// EM_ -, too long) and the server (a data queue that stayed full for a second). Drops of a full
// ring are set against the time between the two drains around them: at rate N the ring's limit
// is (200 - 9) / N seconds between drains; drops after a longer gap are the ring's limit at
// work, drops after a shorter one are not explained by it.
//
// Usage: pco_trace_throughput [--rate N | --burst F] [--seconds S] [--interval MS]
//        (defaults: --rate 11000 --seconds 5 --interval 5; above the 10,000 a second of the target,
//        so that a window slightly short of traces still shows whether the target is met)
#include "channel/KVTChannel.h"
#include "engines/PcoEmEngine.h"
#include "maker/tavra/tavra.h"
#include "testif/PcoConnectionSettings.h"
#include "testif/PcoInterface.h"
#include "testif/PcoViewer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr int kDefaultRate = 11000;
constexpr int kDefaultIntervalMs = 5;
constexpr double kDefaultSeconds = 5;
constexpr double kTargetTracesPerSecond = 10000;
constexpr const char* kSeqItem = "EM_FLOOD.seq";
constexpr const char* kSentItem = "EM_FLOOD.sent_us";

std::uint32_t monotonicMicroseconds()
{
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// Collects one poll's deliveries and settles them at endUpdate: the engine delivers a field
// that came once at index -1, and a field that came n times at -1 (a copy of the first) and
// at 0 to n-1, so the indexed values count when there are any, else the one at -1.
class CountingChannel : public KVTChannel {
  public:
    void setDouble(const char*, double, int) override {}
    void setInt64(const char*, std::int64_t, int) override {}
    void setInt(const char*, int, int) override {}
    void setBool(const char*, bool, int) override {}
    void setText(const char* itemId, const char* value, int index) override
    {
        if (std::strcmp(value, " ") == 0)
            return; // a blank for a field that did not come this poll
        const std::uint32_t number = static_cast<std::uint32_t>(std::strtoul(value, nullptr, 10));
        if (std::strcmp(itemId, kSentItem) == 0)
            pollSent_.push_back({index, number, monotonicMicroseconds()});
        else if (std::strcmp(itemId, kSeqItem) == 0)
            pollSeq_.push_back({index, number, 0});
    }
    // Every drain ends here: when, and how many texts the ring had dropped as full by then.
    void endUpdate() override
    {
        if (ring != nullptr)
            drains.push_back({std::chrono::steady_clock::now(), ring->ringStatistics().ringFull});
        for (const Delivery& sent : settled(pollSent_))
            latenciesUs.push_back(sent.deliveredUs - sent.value);
        for (const Delivery& seq : settled(pollSeq_))
            sequences.push_back(seq.value);
        pollSent_.clear();
        pollSeq_.clear();
    }
    int showMessage(const char* text) override { return note(text); }
    int messageBox(const char* format, int, unsigned, ...) override { return note(format); }
    void debugLog(const char*, ...) override {}
    void traceLog(const char* format, ...) override { note(format); }
    void setTextColor(const std::string&, int, const std::string&) override {}
    void setBackgroundColor(const std::string&, int, const std::string&) override {}

    struct Drain {
        std::chrono::steady_clock::time_point end;
        std::uint64_t ringFull;
    };

    std::vector<std::uint32_t> latenciesUs;
    std::vector<std::uint32_t> sequences;
    std::vector<Drain> drains;
    PcoViewer* ring = nullptr;

    int messages()
    {
        std::lock_guard lock(noteLock_);
        return messageCount_;
    }

  private:
    struct Delivery {
        int index;
        std::uint32_t value;
        std::uint32_t deliveredUs;
    };

    static std::vector<Delivery> settled(const std::vector<Delivery>& poll)
    {
        std::vector<Delivery> indexed;
        std::copy_if(poll.begin(), poll.end(), std::back_inserter(indexed),
                     [](const Delivery& d) { return d.index >= 0; });
        if (!indexed.empty())
            return indexed;
        return poll;
    }

    // Messages and log lines may come from the viewer's tasks.
    int note(const char* text)
    {
        std::lock_guard lock(noteLock_);
        if (messageCount_++ < 5)
            std::fprintf(stderr, "channel message: %s\n", text);
        return 0;
    }

    std::vector<Delivery> pollSent_;
    std::vector<Delivery> pollSeq_;
    std::mutex noteLock_;
    int messageCount_ = 0;
};

struct Workspace {
    std::filesystem::path folder;
    std::string tablePath;
    std::string serverLog;
};

Workspace makeWorkspace()
{
    char pattern[] = "/tmp/pco-trace-throughput-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    Workspace work{pattern, {}, {}};
    std::filesystem::create_directories(work.folder / "trace");
    work.tablePath = (work.folder / "trace" / "flood.tab").string();
    work.serverLog = (work.folder / "obrin.log").string();
    std::ofstream(work.tablePath) << "5150\n1\n1000,ii,EM_FLOOD: seq: %d sent_us: %u\n";
    std::ofstream(work.folder / "pco.ini") << "[General]\nServerName=PCOS\nDataSize=2300\n\n[Viewers]\n"
                                              "DataQueueSize=1000\nStr2IndPath="
                                           << work.folder.string() << "\n";
    return work;
}

struct LoadOptions {
    int rate = kDefaultRate; // traces a second, steadily; 0 with burst
    int burst = 0;           // traces per report request
    double seconds = kDefaultSeconds;
    int intervalMs = kDefaultIntervalMs;
};

bool parseOptions(int argc, char** argv, LoadOptions& options)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--rate") {
            options.rate = std::atoi(value);
            options.burst = 0;
        } else if (name == "--burst") {
            options.burst = std::atoi(value);
            options.rate = 0;
        } else if (name == "--seconds") {
            options.seconds = std::atof(value);
        } else if (name == "--interval") {
            options.intervalMs = std::atoi(value);
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && options.seconds > 0 && options.intervalMs >= 0 &&
           (options.rate > 0 ? options.rate <= 1000000 : options.burst >= 1 && options.burst <= 100000);
}

pid_t startServer(const Workspace& work, const LoadOptions& load)
{
    const std::string program = std::string(OBRIN_DIR) + "/obrin";
    const std::string amount = std::to_string(load.rate > 0 ? load.rate : load.burst);
    const char* argv[] = {program.c_str(),
                          "--table",
                          work.tablePath.c_str(),
                          load.rate > 0 ? "--flood-rate" : "--flood",
                          amount.c_str(),
                          "--compress-every",
                          "2",
                          nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, work.serverLog.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        std::exit(1);
    }
    // Started by us, so the test interface finds it running and starts neither program.
    for (int attempt = 0; attempt < 500; ++attempt) {
        const int queue = q_open("PCOS");
        if (queue > 0) {
            q_close(queue);
            return pid;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::fprintf(stderr, "the server's queue did not appear\n");
    kill(pid, SIGKILL);
    std::exit(1);
}

// The number in the server's closing line that begins with `start`, 0 when it wrote none.
long long serverCount(const Workspace& work, const std::string& start)
{
    std::ifstream log(work.serverLog);
    for (std::string line; std::getline(log, line);) {
        if (line.rfind(start, 0) == 0)
            return std::atoll(line.c_str() + start.size());
    }
    return 0;
}

std::uint32_t percentile(std::vector<std::uint32_t> values, double fraction)
{
    if (values.empty())
        return 0;
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

void pollFor(PcoEmEngine& engine, std::chrono::duration<double> duration, int& polls)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        engine.poll();
        ++polls;
    }
}

} // namespace

// The ring carries what arrives between two drains: with a steady rate that is the rate times
// the time between the drains, plus the class traces of the poll's two requests.
struct GapAnalysis {
    double limitMs = 0;
    double medianMs = 0, p99Ms = 0, maxMs = 0;
    std::size_t gapsOverLimit = 0;
    std::uint64_t dropsAfterGapsOverLimit = 0;
    std::uint64_t dropsWithinLimit = 0;
};

GapAnalysis analyseGaps(const std::vector<CountingChannel::Drain>& drains, int rate)
{
    constexpr int kClassTracesPerPoll = 9;
    GapAnalysis result;
    result.limitMs = rate > 0 ? 1000.0 * (PcoViewer::kRingSlots - kClassTracesPerPoll) / rate : 0;
    std::vector<std::uint32_t> gapsUs;
    for (std::size_t i = 1; i < drains.size(); ++i) {
        const double gapMs =
            std::chrono::duration<double, std::milli>(drains[i].end - drains[i - 1].end).count();
        gapsUs.push_back(static_cast<std::uint32_t>(gapMs * 1000));
        const std::uint64_t dropped = drains[i].ringFull - drains[i - 1].ringFull;
        const bool overLimit = rate > 0 && gapMs > result.limitMs;
        result.gapsOverLimit += overLimit ? 1 : 0;
        (overLimit ? result.dropsAfterGapsOverLimit : result.dropsWithinLimit) += dropped;
        result.maxMs = std::max(result.maxMs, gapMs);
    }
    result.medianMs = percentile(gapsUs, 0.5) / 1000.0;
    result.p99Ms = percentile(gapsUs, 0.99) / 1000.0;
    return result;
}

PcoViewer::RingStatistics difference(const PcoViewer::RingStatistics& after,
                                     const PcoViewer::RingStatistics& before)
{
    return {after.filtered - before.filtered, after.ringFull - before.ringFull,
            after.tooLong - before.tooLong, after.highestCount};
}

int main(int argc, char** argv)
{
    LoadOptions load;
    if (!parseOptions(argc, argv, load)) {
        std::fprintf(stderr, "Usage: %s [--rate N | --burst F] [--seconds S] [--interval MS]\n", argv[0]);
        return 2;
    }
    const std::string scope = "pcothroughput" + std::to_string(getpid());
    setenv("TAVRA_SCOPE", scope.c_str(), 1);
    const Workspace work = makeWorkspace();
    // The viewer reads ".\\pco.ini" from the working folder, as in the program.
    std::filesystem::current_path(work.folder);
    const pid_t server = startServer(work, load);

    CountingChannel channel;
    PcoConnectionSettings settings{OBRIN_DIR, "1", "115200", false};
    auto engine = std::make_unique<PcoEmEngine>();
    PcoInterface* pco = nullptr;
    engine->start(channel, load.intervalMs, [&channel, &pco, settings] {
        std::unique_ptr<PcoInterface> created = PcoInterface::create(channel, settings);
        pco = created.get();
        return std::unique_ptr<EmTraceSource>(std::move(created));
    });
    const ItemList items{kSeqItem, kSentItem};
    pcoItemListHandler(*engine, &items);

    // Warm-up: the viewer has asked for the table version and loaded the table.
    int polls = 0;
    pollFor(*engine, std::chrono::seconds(1), polls);
    channel.latenciesUs.clear();
    channel.sequences.clear();
    polls = 0;
    const PcoViewer::RingStatistics ringBefore = pco->viewer()->ringStatistics();
    const auto start = std::chrono::steady_clock::now();
    channel.ring = pco->viewer();
    // The window's start counts as a drain, so that drops before its first drain are set against it.
    channel.drains.push_back({start, ringBefore.ringFull});
    pollFor(*engine, std::chrono::duration<double>(load.seconds), polls);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const PcoViewer::RingStatistics ring = difference(pco->viewer()->ringStatistics(), ringBefore);
    channel.ring = nullptr;
    const GapAnalysis gaps = analyseGaps(channel.drains, load.rate);

    // The server goes first, so that what it counts is the window's and not the viewer's closing.
    kill(server, SIGTERM);
    int status = 0;
    waitpid(server, &status, 0);
    engine->stop();
    engine.reset();
    const long long queueDrops = serverCount(work, "obrin: traces dropped at full data queues: ");
    const long long skipped = serverCount(work, "obrin: rate-flood traces skipped while held up: ");
    std::filesystem::current_path("/");
    std::filesystem::remove_all(work.folder);

    std::vector<std::uint32_t> sequences = channel.sequences;
    std::sort(sequences.begin(), sequences.end());
    const auto distinct =
        static_cast<std::size_t>(std::unique(sequences.begin(), sequences.end()) - sequences.begin());
    const std::size_t span = distinct == 0 ? 0 : sequences[distinct - 1] - sequences[0] + 1;
    const std::size_t dropped = span - distinct;
    const double perSecond = static_cast<double>(distinct) / elapsed;
    const double periodMs = polls > 0 ? 1000.0 * elapsed / polls : 0;
    // Drops the ring's limit explains are those after a gap too long for the rate; any other
    // loss (within the limit, at the server, by a failed expansion) misses the target.
    const bool otherLosses =
        gaps.dropsWithinLimit > 0 || queueDrops > 0 || ring.filtered > 0 || ring.tooLong > 0;
    const bool met = load.rate > 0 && perSecond >= kTargetTracesPerSecond && distinct > 0 && !otherLosses &&
                     dropped <= gaps.dropsAfterGapsOverLimit;

    if (load.rate > 0)
        std::printf("offered load                    %d traces/s, steady (half of them compressed)\n",
                    load.rate);
    else
        std::printf("offered load                    %d traces per report request, two requests a poll (half "
                    "compressed)\n",
                    load.burst);
    std::printf("engine polls                    %d in %.2f s: one every %.2f ms (interval %d ms); the ring "
                "carries at most %.0f traces/s at that period\n",
                polls, elapsed, periodMs, load.intervalMs, periodMs > 0 ? 200 * 1000.0 / periodMs : 0.0);
    std::printf("time between drains             median %.2f ms, 99th percentile %.2f ms, longest %.2f ms\n",
                gaps.medianMs, gaps.p99Ms, gaps.maxMs);
    if (load.rate > 0)
        std::printf(
            "ring's limit at this rate       %.1f ms between drains (%d slots less the 9 class traces, "
            "at %d traces/s); exceeded %zu times\n",
            gaps.limitMs, PcoViewer::kRingSlots, load.rate, gaps.gapsOverLimit);
    std::printf("EM_FLOOD traces sent            %zu in the window (sequence %u..%u)\n", span,
                distinct ? sequences[0] : 0u, distinct ? sequences[distinct - 1] : 0u);
    std::printf("EM_FLOOD traces delivered       %zu\n", distinct);
    std::printf("dropped (gaps in the sequence)  %zu\n", dropped);
    std::printf("  at the viewer's ring          full %llu, filtered %llu (a failed expansion or no filter), "
                "too long %llu; most waiting %u of 200\n",
                static_cast<unsigned long long>(ring.ringFull),
                static_cast<unsigned long long>(ring.filtered), static_cast<unsigned long long>(ring.tooLong),
                ring.highestCount);
    if (load.rate > 0)
        std::printf("  ring full, by time between drains  %llu after gaps over the limit, %llu within it\n",
                    static_cast<unsigned long long>(gaps.dropsAfterGapsOverLimit),
                    static_cast<unsigned long long>(gaps.dropsWithinLimit));
    std::printf("  at the server                 %lld not taken by a full data queue\n", queueDrops);
    if (load.rate > 0)
        std::printf("rate traces not sent            %lld (server held up more than 2 ms; no sequence "
                    "number, so no gap)\n",
                    skipped);
    if (std::getenv("PCO_BENCH_GAPS") != nullptr) {
        for (std::size_t i = 1, shown = 0; i < distinct && shown < 20; ++i) {
            if (sequences[i] != sequences[i - 1] + 1) {
                std::printf("  gap after %u: %u missing\n", sequences[i - 1],
                            sequences[i] - sequences[i - 1] - 1);
                ++shown;
            }
        }
    }
    std::printf("traces per second delivered     %.0f (EM_FLOOD only; the 9 class traces of each poll come "
                "on top)\n",
                perSecond);
    std::printf("latency sent -> delivered       median %.3f ms, 99th percentile %.3f ms (%zu samples)\n",
                percentile(channel.latenciesUs, 0.5) / 1000.0, percentile(channel.latenciesUs, 0.99) / 1000.0,
                channel.latenciesUs.size());
    std::printf("channel messages                %d\n", channel.messages());
    std::printf("server exit status              %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    std::printf("nothing dropped at all          %s\n", dropped == 0 ? "yes" : "no");
    std::printf(
        "target: at least %.0f traces/s offered steadily, nothing dropped below the ring's limit: %s\n",
        kTargetTracesPerSecond, met ? "MET" : "NOT MET");
    return met ? 0 : 1;
}
