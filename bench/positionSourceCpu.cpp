// The position source's CPU at one report a second, as a receiver gives them: a gpsd stand-in in
// a child process sends a TPV and a SKY report each second, the source reads them and delivers
// their items into a channel that counts them. Reports this process's CPU time (the source's
// thread and a sleeping main thread) as a share of one core over the run.
// Run: position_source_cpu [seconds] (default 20). The target is under 0.2 %.

#include "CountingChannel.h"
#include "position/PositionSource.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The stand-in: takes one client, reads its watch command and sends two reports a second.
[[noreturn]] void serveReports(int listener, int seconds)
{
    const int client = accept(listener, nullptr, nullptr);
    char watch[256];
    [[maybe_unused]] const ssize_t got = read(client, watch, sizeof watch);
    for (int second = 0; second < seconds + 5; ++second) {
        char report[512];
        const int length = std::snprintf(
            report, sizeof report,
            "{\"class\":\"TPV\",\"device\":\"/dev/"
            "ttyACM0\",\"mode\":3,\"time\":\"2026-06-01T10:%02d:%02d.000Z\","
            "\"lat\":52.5%05d,\"lon\":13.405,\"altMSL\":34.0,\"eph\":4.2,\"speed\":5.1,\"track\":12.5}\n"
            "{\"class\":\"SKY\",\"device\":\"/dev/ttyACM0\",\"uSat\":8,\"satellites\":[]}\n",
            second / 60 % 60, second % 60, second);
        if (write(client, report, static_cast<std::size_t>(length)) != length)
            break;
        sleep(1);
    }
    _exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("listen");
        return 1;
    }
    const pid_t server = fork();
    if (server == 0)
        serveReports(listener, seconds);
    close(listener);

    CountingChannel channel;
    PositionSource source(GpsdServerAddress{"127.0.0.1", std::to_string(ntohs(address.sin_port))}, channel);
    const double cpuBefore = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    source.start();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    source.stop();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = cpuSeconds() - cpuBefore;
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);

    const double share = 100.0 * cpu / wall;
    // The source's thread has ended: its counts can be read.
    std::printf(
        "position source: %.1f s, %lld items delivered, %lld History lines, CPU %.3f s = %.3f %% of a "
        "core (target < 0.2 %%): %s\n",
        wall, static_cast<long long>(channel.deliveries), static_cast<long long>(channel.failures), cpu,
        share, share < 0.2 ? "met" : "NOT met");
    return channel.deliveries > 0 ? 0 : 1;
}
