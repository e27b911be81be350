// Runs one side of a queue exchange for the tests, in a process of its own.
//
//   queue_peer echo NAME ENTRIES SIZE REPLY   create NAME, send every message back to REPLY,
//                                             "quit" deletes NAME and ends
//   queue_peer hold NAME ENTRIES SIZE         create NAME, never read, end without deleting
//                                             it when standard input closes
//   queue_peer shrink NAME ENTRIES SIZE BYTES limit files to BYTES, create NAME retrying with
//                                             10 % and one entry fewer after each failure,
//                                             report, then hold it like "hold"
//
// Each prints "ready ..." once its queue exists.
#include "maker/tavra/tavra.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void waitForInputEnd()
{
    char ignored[64];
    while (read(STDIN_FILENO, ignored, sizeof ignored) > 0) {
    }
}

int echo(const char* name, int entries, int size, const char* reply)
{
    const int queue = q_create(name, entries, size);
    std::printf("ready %d\n", queue);
    std::fflush(stdout);
    if (queue < 0) {
        return 1;
    }
    int replyQueue = -1;
    std::string buffer(static_cast<size_t>(size), '\0');
    for (;;) {
        const int length = q_read(queue, buffer.data(), size, TAVRA_WAIT_FOREVER, -1);
        if (length <= 0) {
            return 2;
        }
        if (length == 4 && std::memcmp(buffer.data(), "quit", 4) == 0) {
            q_delete(queue);
            return 0;
        }
        if (replyQueue <= 0) {
            replyQueue = q_open(reply);
        }
        if (q_write(replyQueue, buffer.data(), length, 10000, 0) != length) {
            return 3;
        }
    }
}

int hold(const char* name, int entries, int size)
{
    const int queue = q_create(name, entries, size);
    std::printf("ready %d\n", queue);
    std::fflush(stdout);
    waitForInputEnd();
    return queue < 0 ? 1 : 0;
}

int shrink(const char* name, int entries, int size, long fileLimit)
{
    // A file-size limit makes reserving the queue's memory fail like a full tmpfs does.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{static_cast<rlim_t>(fileLimit), static_cast<rlim_t>(fileLimit)};
    setrlimit(RLIMIT_FSIZE, &limit);
    int first = 0;
    int queue = -1;
    for (int tries = 0; entries > 0; ++tries) {
        queue = q_create(name, entries, size);
        if (tries == 0) {
            first = queue;
        }
        if (queue >= 0 || queue == TAVRA_INVALID || queue == TAVRA_EXISTS || queue == TAVRA_SYSTEM) {
            break;
        }
        entries = entries - entries / 10 - 1;
    }
    std::printf("ready first=%d entries=%d handle=%d\n", first, entries, queue);
    std::fflush(stdout);
    waitForInputEnd();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 6 && std::strcmp(argv[1], "echo") == 0) {
        return echo(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
    }
    if (argc >= 5 && std::strcmp(argv[1], "hold") == 0) {
        return hold(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    }
    if (argc >= 6 && std::strcmp(argv[1], "shrink") == 0) {
        return shrink(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atol(argv[5]));
    }
    std::fprintf(stderr, "usage: queue_peer echo|hold|shrink NAME ENTRIES SIZE [REPLY|BYTES]\n");
    return 64;
}
