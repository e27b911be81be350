#pragma once

// A route for the real gpsd: NMEA sentences the tests write themselves, replayed by gpsfake
// (Debian packages gpsd and gpsd-clients), so that a test knows every position gpsd reports.

#include "platform/ChildProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace gpsd_route {

constexpr const char* kGpsfake = "/usr/bin/gpsfake";
constexpr const char* kGpsd = "/usr/sbin/gpsd";

inline bool installed()
{
    return std::filesystem::exists(kGpsfake) && std::filesystem::exists(kGpsd);
}

inline std::string sentence(const std::string& body)
{
    unsigned sum = 0;
    for (const char c : body)
        sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

// Fix n of the route (0 up): a second apart from 10:00:00 on 1 June 2026, going north from
// 52°31.2' N 13°24.3' E at 10 knots, 0.001' of latitude a second, 34 m above sea level.
inline double latitudeOf(int fix)
{
    return 52.52 + fix / 60000.0;
}
constexpr double kLongitude = 13.405;

// Writes `fixes` fixes (at most 60) as GPRMC and GPGGA sentences; the file's path.
inline std::string write(const std::string& name, int fixes)
{
    const std::string path = testing::TempDir() + "/" + name + "-" + std::to_string(::getpid()) + ".nmea";
    std::ofstream file(path, std::ios::binary);
    for (int second = 0; second < fixes; ++second) {
        char time[16];
        char latitude[16];
        std::snprintf(time, sizeof time, "1000%02d.00", second);
        std::snprintf(latitude, sizeof latitude, "5231.%05d", 20000 + second * 100);
        file << sentence(std::string("GPRMC,") + time + ",A," + latitude +
                         ",N,01324.30000,E,10.0,0.0,010626,,,A")
             << sentence(std::string("GPGGA,") + time + "," + latitude +
                         ",N,01324.30000,E,1,08,0.9,34.0,M,0.0,M,,");
    }
    return path;
}

// A loopback port on which nobody listens just now.
inline int unusedPort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(probe);
    return port;
}

// A connection to the loopback port, tried until something accepts it or the bound passes: its
// descriptor, or -1.
inline int connectTo(int port, int boundMs = 15000)
{
    for (int waited = 0; waited < boundMs; waited += 50) {
        const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return client;
        ::close(client);
        ::usleep(50 * 1000);
    }
    return -1;
}

// Waits until something accepts connections on the loopback port; false after the bound.
inline bool listening(int port, int boundMs = 15000)
{
    const int client = connectTo(port, boundMs);
    if (client < 0)
        return false;
    ::close(client);
    return true;
}

// gpsfake replaying a route again and again into the gpsd it starts on a port, until stopped.
class GpsfakeRun {
  public:
    GpsfakeRun(const std::string& route, int port)
        // -c: seconds between sentences, so gpsd sees five fixes a second.
        : process_(ChildProcess::start({kGpsfake, "-q", "-c", "0.1", "-P", std::to_string(port), route}))
    {
    }
    ~GpsfakeRun() { stop(); }
    GpsfakeRun(const GpsfakeRun&) = delete;
    GpsfakeRun& operator=(const GpsfakeRun&) = delete;

    bool started() const { return process_ != nullptr; }
    void stop()
    {
        if (process_ == nullptr)
            return;
        // gpsfake and the gpsd it started form one process group.
        ::kill(-process_->pid(), SIGTERM);
        process_->waitForExit(10000);
        process_.reset();
    }

  private:
    std::unique_ptr<ChildProcess> process_;
};

} // namespace gpsd_route
