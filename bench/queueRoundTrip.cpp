// Round trips per second between two processes with 512-byte messages:
//   TavraQueue          the queue library, both queues open (q_write / q_read)
//   TavraSendMessage    sendMessage per request (open, write, close) and q_read of the answer
//   SharedMemoryBare    two buffers and two futex words in shared memory, nothing else
//   UnixSocket          a SOCK_SEQPACKET socket pair
// The echoing process is forked for each benchmark and ends when its side closes.
#include "maker/tavra/QueueNames.h"
#include "maker/tavra/tavra.h"
#include "pcowire/QueueMessage.h"

#include <benchmark/benchmark.h>

#include <linux/futex.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Besides sizing the buffers, this length marks a real message in both queue benchmarks: the
// echoing child answers 512 bytes and ends on any other length.
constexpr int kMessageSize = 512;

// Sleeps only if the word still equals seen when the kernel checks it, otherwise returns at once,
// so a wake between the caller's load and this call is not lost. It can also return early, on a
// signal for instance, so callers test the word again in a loop. The futex is not marked private
// because the waiter and the waker are different processes.
void futexWait(std::atomic<uint32_t>& word, uint32_t seen)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT, seen, nullptr, nullptr, 0);
}

void futexWake(std::atomic<uint32_t>& word)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

// Called before the fork, so the process id in the name is the parent's and both sides use the
// same string.
std::string uniqueName(const char* stem)
{
    return std::string(stem) + std::to_string(getpid());
}

void finishChild(pid_t child)
{
    int status = 0;
    waitpid(child, &status, 0);
}

void TavraQueue(benchmark::State& state)
{
    const std::string requestName = uniqueName("bench_rq");
    const std::string replyName = uniqueName("bench_rp");
    const int requests = q_create(requestName.c_str(), 16, kMessageSize);
    const int replies = q_create(replyName.c_str(), 16, kMessageSize);
    if (requests < 0 || replies < 0) {
        state.SkipWithError("queues not created");
        return;
    }
    // The queues exist before the fork, so the child works with the same queue numbers as the
    // parent.
    const pid_t child = fork();
    if (child == 0) {
        char buffer[kMessageSize];
        for (;;) {
            const int length = q_read(requests, buffer, sizeof buffer, -1, -1);
            if (length != kMessageSize) {
                // _exit skips the exit handlers and stdio buffers inherited from the parent, which
                // could otherwise print benchmark output twice.
                _exit(0);
            }
            q_write(replies, buffer, length, 10000, 0);
        }
    }
    char message[kMessageSize];
    std::memset(message, 'q', sizeof message);
    char answer[kMessageSize];
    for (auto _ : state) {
        q_write(requests, message, kMessageSize, 10000, 0);
        if (q_read(replies, answer, sizeof answer, 10000, -1) != kMessageSize) {
            state.SkipWithError("no answer");
            break;
        }
    }
    // Three bytes instead of 512 end the child's loop. This is also sent after a missing answer,
    // since finishChild waits without a time limit.
    q_write(requests, "end", 3, 10000, 0);
    finishChild(child);
    q_delete(requests);
    q_delete(replies);
    state.SetItemsProcessed(state.iterations());
}

void TavraSendMessage(benchmark::State& state)
{
    const std::string requestName = uniqueName("bench_sq");
    const std::string replyName = uniqueName("bench_sp");
    const int requests = q_create(requestName.c_str(), 16, kMessageSize);
    const int replies = q_create(replyName.c_str(), 16, kMessageSize);
    if (requests < 0 || replies < 0) {
        state.SkipWithError("queues not created");
        return;
    }
    const pid_t child = fork();
    if (child == 0) {
        uint8_t buffer[kMessageSize];
        for (;;) {
            const int length = q_read(requests, buffer, sizeof buffer, -1, -1);
            PcoMessage parsed;
            // The length is tested first, so the 3-byte "end" is never parsed and a negative
            // result never reaches the cast to uint16_t.
            if (length != kMessageSize || parseMessage(&parsed, buffer, static_cast<uint16_t>(length)) != 0) {
                _exit(0);
            }
            // The reply name is as long as the request name, so the same payload makes an answer
            // of 512 bytes again, which the parent checks for.
            sendMessage(parsed.payload, parsed.payloadLength, parsed.opcode, "BENCH", replyName.c_str());
        }
    }
    // Header: 12 bytes, the receiver name and "BENCH" with their NULs; the rest is payload.
    const std::string payload(kMessageSize - 12 - (requestName.size() + 1) - 6, 'p');
    uint8_t answer[kMessageSize];
    for (auto _ : state) {
        sendMessage(payload.data(), static_cast<uint16_t>(payload.size()), 0x1E16, "BENCH",
                    requestName.c_str());
        if (q_read(replies, answer, sizeof answer, 10000, -1) != kMessageSize) {
            state.SkipWithError("no answer");
            break;
        }
    }
    q_write(requests, "end", 3, 10000, 0);
    finishChild(child);
    q_delete(requests);
    q_delete(replies);
    state.SetItemsProcessed(state.iterations());
}

// Each sequence word is advanced by one side only and slept on by the other. A buffer is filled
// before its word advances and read after the change is seen, so the two sides take turns without
// a lock.
struct PingPongArea {
    std::atomic<uint32_t> requestSequence;
    std::atomic<uint32_t> replySequence;
    std::atomic<uint32_t> stop;
    char request[kMessageSize];
    char reply[kMessageSize];
};

void SharedMemoryBare(benchmark::State& state)
{
    void* memory =
        mmap(nullptr, sizeof(PingPongArea), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        state.SkipWithError("no shared memory");
        return;
    }
    // Constructed before the fork: both words start at 0, matching the child's seen and the
    // parent's replies.
    auto* area = new (memory) PingPongArea{};
    const pid_t child = fork();
    if (child == 0) {
        uint32_t seen = 0;
        for (;;) {
            // If the parent raises the word from 0 to 1 just before the child sleeps, futexWait
            // returns at once and the loop ends.
            while (area->requestSequence.load() == seen) {
                futexWait(area->requestSequence, seen);
            }
            seen = area->requestSequence.load();
            if (area->stop.load() != 0) {
                _exit(0);
            }
            std::memcpy(area->reply, area->request, kMessageSize);
            // Advancing the word publishes the copied reply, so it must follow the memcpy.
            area->replySequence.fetch_add(1);
            futexWake(area->replySequence);
        }
    }
    char message[kMessageSize];
    std::memset(message, 's', sizeof message);
    char answer[kMessageSize];
    uint32_t replies = 0;
    for (auto _ : state) {
        std::memcpy(area->request, message, kMessageSize);
        area->requestSequence.fetch_add(1);
        futexWake(area->requestSequence);
        while (area->replySequence.load() == replies) {
            futexWait(area->replySequence, replies);
        }
        replies = area->replySequence.load();
        std::memcpy(answer, area->reply, kMessageSize);
        benchmark::DoNotOptimize(answer);
    }
    // stop must be set before the sequence advances, because the child looks at it only after
    // seeing a new request.
    area->stop.store(1);
    area->requestSequence.fetch_add(1);
    futexWake(area->requestSequence);
    finishChild(child);
    munmap(memory, sizeof(PingPongArea));
    state.SetItemsProcessed(state.iterations());
}

void UnixSocket(benchmark::State& state)
{
    int pair[2];
    // SOCK_SEQPACKET keeps message boundaries, so one recv takes one whole message and no loop has
    // to collect parts.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair) != 0) {
        state.SkipWithError("no socket pair");
        return;
    }
    const pid_t child = fork();
    if (child == 0) {
        // The child drops its copy of the parent's end; while it stayed open, the parent's close
        // would not make recv return 0.
        close(pair[0]);
        char buffer[kMessageSize];
        for (;;) {
            const ssize_t length = recv(pair[1], buffer, sizeof buffer, 0);
            if (length <= 0) {
                _exit(0);
            }
            send(pair[1], buffer, static_cast<size_t>(length), 0);
        }
    }
    close(pair[1]);
    char message[kMessageSize];
    std::memset(message, 'u', sizeof message);
    char answer[kMessageSize];
    for (auto _ : state) {
        send(pair[0], message, sizeof message, 0);
        benchmark::DoNotOptimize(recv(pair[0], answer, sizeof answer, 0));
    }
    close(pair[0]);
    finishChild(child);
    state.SetItemsProcessed(state.iterations());
}

} // namespace

// Wall time is measured because much of a round trip is spent in the child or asleep, which the
// parent's CPU time would miss.
BENCHMARK(TavraQueue)->UseRealTime()->MinTime(2.0);
BENCHMARK(TavraSendMessage)->UseRealTime()->MinTime(2.0);
BENCHMARK(SharedMemoryBare)->UseRealTime()->MinTime(2.0);
BENCHMARK(UnixSocket)->UseRealTime()->MinTime(2.0);

// The scope is set before any benchmark creates a queue, and forked children inherit it. A
// TAVRA_SCOPE already in the environment is kept.
int main(int argc, char** argv)
{
    // Queue names of this run stay apart from any other program's.
    setenv("TAVRA_SCOPE", ("bench" + std::to_string(getpid())).c_str(), 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    unlink(QueueNames::lockFilePath().c_str());
    return 0;
}
