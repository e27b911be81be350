// Engineering-mode traces per second from the real trace server to delivered item values, and
// the latency from a trace's sending to its value's delivery.
//
// The server obrin runs as its own process in a queue scope of this run, with --flood: every
// CONFIG AT%EM request is answered by the stack's eight class traces and kFloodPerRequest
// "EM_FLOOD: seq: S sent_us: T" traces, T being the monotonic clock in microseconds when the
// trace was sent. Its STR2IND table holds the flood format, so every second flood trace goes
// compressed and is expanded by the viewer. The path is the program's own: PcoInterface (control
// and viewer, with its data task and 200-slot ring) under PcoEmEngine, which polls without
// pause into a channel that counts what reaches the items EM_FLOOD.seq and EM_FLOOD.sent_us.
//
// Each engine poll asks twice (the initial configuration's AT%EM=3,1 and the request of every
// class), so one poll receives 2 * (F + 1) + 7 traces for F flood traces per request. The drain
// ends as soon as the ring is empty, so the traces still on their way are taken by the next
// poll: the ring then holds up to the rest of one request and both requests of the next poll,
// 3 * F + 17 traces. The default F keeps that below the ring's 200 slots, so nothing may be
// dropped; a larger F shows what the ring drops beyond its limit. A trace is dropped when its
// sequence number never arrives: a full ring, a failed expansion (the text would not begin
// with EM_) or a lost message all show as gaps.
//
// The engine sleeps its interval after each poll, as the program does (there 500 ms); without
// a pause it asks again as soon as the ring is empty, and traces still in the data queue can
// then fill the ring faster than the next drain empties it.
//
// Usage: pco_trace_throughput [seconds [flood traces per request [interval ms]]]
//        (defaults 5, 55 and 5)
#include "channel/KVTChannel.h"
#include "engines/PcoEmEngine.h"
#include "maker/tavra/tavra.h"
#include "testif/PcoConnectionSettings.h"
#include "testif/PcoInterface.h"
#include "testif/PcoViewer.h"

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

constexpr int kDefaultFloodPerRequest = 55;
constexpr int kDefaultIntervalMs = 5;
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
    void endUpdate() override
    {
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

    std::vector<std::uint32_t> latenciesUs;
    std::vector<std::uint32_t> sequences;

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
};

Workspace makeWorkspace()
{
    char pattern[] = "/tmp/pco-trace-throughput-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    Workspace work{pattern, {}};
    std::filesystem::create_directories(work.folder / "trace");
    work.tablePath = (work.folder / "trace" / "flood.tab").string();
    std::ofstream(work.tablePath) << "5150\n1\n1000,ii,EM_FLOOD: seq: %d sent_us: %u\n";
    std::ofstream(work.folder / "pco.ini") << "[General]\nServerName=PCOS\nDataSize=2300\n\n[Viewers]\n"
                                              "DataQueueSize=1000\nStr2IndPath="
                                           << work.folder.string() << "\n";
    return work;
}

pid_t startServer(const Workspace& work, int floodPerRequest)
{
    const std::string program = std::string(OBRIN_DIR) + "/obrin";
    const std::string flood = std::to_string(floodPerRequest);
    const char* argv[] = {
        program.c_str(), "--table", work.tablePath.c_str(), "--flood", flood.c_str(), "--compress-every", "2",
        nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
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

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    const int floodPerRequest = argc > 2 ? std::atoi(argv[2]) : kDefaultFloodPerRequest;
    const int intervalMs = argc > 3 ? std::atoi(argv[3]) : kDefaultIntervalMs;
    if (seconds <= 0 || floodPerRequest < 1 || floodPerRequest > 100000 || intervalMs < 0) {
        std::fprintf(stderr, "Usage: %s [seconds [flood traces per request [interval ms]]]\n", argv[0]);
        return 2;
    }
    const std::string scope = "pcothroughput" + std::to_string(getpid());
    setenv("TAVRA_SCOPE", scope.c_str(), 1);
    const Workspace work = makeWorkspace();
    // The viewer reads ".\\pco.ini" from the working folder, as in the program.
    std::filesystem::current_path(work.folder);
    const pid_t server = startServer(work, floodPerRequest);

    CountingChannel channel;
    PcoConnectionSettings settings{OBRIN_DIR, "1", "115200", false};
    PcoEmEngine& engine = PcoEmEngine::instance();
    engine.start(channel, intervalMs, [&channel, settings] {
        return std::unique_ptr<EmTraceSource>(PcoInterface::instance(channel, settings));
    });
    const ItemList items{kSeqItem, kSentItem};
    pcoItemListHandler(&items);

    // Warm-up: the viewer has asked for the table version and loaded the table.
    int polls = 0;
    pollFor(engine, std::chrono::seconds(1), polls);
    channel.latenciesUs.clear();
    channel.sequences.clear();
    polls = 0;
    const auto start = std::chrono::steady_clock::now();
    pollFor(engine, std::chrono::duration<double>(seconds), polls);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    engine.stop();
    PcoEmEngine::destroyInstance();
    kill(server, SIGTERM);
    int status = 0;
    waitpid(server, &status, 0);
    std::filesystem::current_path("/");
    std::filesystem::remove_all(work.folder);

    std::vector<std::uint32_t> sequences = channel.sequences;
    std::sort(sequences.begin(), sequences.end());
    const auto distinct =
        static_cast<std::size_t>(std::unique(sequences.begin(), sequences.end()) - sequences.begin());
    const std::size_t span = distinct == 0 ? 0 : sequences[distinct - 1] - sequences[0] + 1;
    const std::size_t dropped = span - distinct;
    const double perSecond = static_cast<double>(distinct) / elapsed;
    const bool met = perSecond >= kTargetTracesPerSecond && dropped == 0 && distinct > 0;

    std::printf("flood traces per request        %d (half of them compressed); at most %d in the ring\n",
                floodPerRequest, 3 * floodPerRequest + 17);
    std::printf("engine polls                    %d in %.2f s (%.1f per second, interval %d ms)\n", polls,
                elapsed, polls / elapsed, intervalMs);
    std::printf("EM_FLOOD traces delivered       %zu (sequence %u..%u)\n", distinct,
                distinct ? sequences[0] : 0u, distinct ? sequences[distinct - 1] : 0u);
    std::printf("dropped (gaps in the sequence)  %zu\n", dropped);
    if (std::getenv("PCO_BENCH_GAPS") != nullptr) {
        for (std::size_t i = 1, shown = 0; i < distinct && shown < 20; ++i) {
            if (sequences[i] != sequences[i - 1] + 1) {
                std::printf("  gap after %u: %u missing\n", sequences[i - 1],
                            sequences[i] - sequences[i - 1] - 1);
                ++shown;
            }
        }
    }
    std::printf("traces per second delivered     %.0f (EM_FLOOD only; the %d class traces of each poll come "
                "on top)\n",
                perSecond, 9);
    std::printf("latency sent -> delivered       median %.3f ms, 99th percentile %.3f ms (%zu samples)\n",
                percentile(channel.latenciesUs, 0.5) / 1000.0, percentile(channel.latenciesUs, 0.99) / 1000.0,
                channel.latenciesUs.size());
    std::printf("channel messages                %d\n", channel.messages());
    std::printf("server exit status              %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    std::printf("target: at least %.0f traces/s, none dropped: %s\n", kTargetTracesPerSecond,
                met ? "MET" : "NOT MET");
    return met ? 0 : 1;
}
