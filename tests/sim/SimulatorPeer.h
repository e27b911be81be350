#pragma once

// The simulator as a child process and a peer on its pseudo-terminal, shared by the tests of
// the handset and of the modules.
#include "platform/ChildProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace simtest {

using Clock = std::chrono::steady_clock;

inline int msSince(Clock::time_point start)
{
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

inline bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// "OK", "ERROR" or "+CME ERROR: <n>" has arrived in full at the end of text.
inline bool finalResultEnds(const std::string& text)
{
    if (endsWith(text, "OK\r\n") || endsWith(text, "ERROR\r\n")) {
        return true;
    }
    const size_t cme = text.rfind("\r\n+CME ERROR: ");
    return cme != std::string::npos && endsWith(text, "\r\n") &&
           text.find("\r\n", cme + 2) == text.size() - 2;
}

// The simulator as a child process, and a peer on its device that opens it the way KVT's
// serial port does: raw, without echo, queues cleared.
class SimulatorPeer {
  public:
    explicit SimulatorPeer(std::vector<std::string> options)
    {
        options.insert(options.begin(), HANDSET_SIM);
        process_ = ChildProcess::start(options);
        if (process_ && !process_->readLine(path_, 10000)) {
            path_.clear();
        }
    }
    ~SimulatorPeer() { closeDevice(); }

    ChildProcess& process() { return *process_; }
    const std::string& path() const { return path_; }

    bool openDevice(const std::string& path)
    {
        closeDevice();
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios settings{};
        if (fd_ < 0 || tcgetattr(fd_, &settings) != 0) {
            return false;
        }
        cfmakeraw(&settings);
        return tcsetattr(fd_, TCSANOW, &settings) == 0 && tcflush(fd_, TCIOFLUSH) == 0;
    }
    bool openDevice() { return openDevice(path_); }
    void closeDevice()
    {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    // As KVT's serial port opens the line: nobody else may open it then.
    bool lockExclusive() { return ioctl(fd_, TIOCEXCL) == 0; }
    bool lockedExclusive()
    {
        int locked = 0;
        return ioctl(fd_, TIOCGEXCL, &locked) == 0 && locked;
    }

    void send(const std::string& text)
    {
        ASSERT_EQ(write(fd_, text.data(), text.size()), ssize_t(text.size()));
    }

    // One read() of whatever arrives within timeoutMs; empty when nothing does. *ended is set
    // when the line is gone.
    std::string readOnce(int timeoutMs, bool* ended = nullptr)
    {
        pollfd watched{fd_, POLLIN, 0};
        if (poll(&watched, 1, timeoutMs) <= 0) {
            return {};
        }
        char buffer[4096];
        const ssize_t count = read(fd_, buffer, sizeof buffer);
        if (count <= 0 && ended) {
            *ended = true;
        }
        return count > 0 ? std::string(buffer, size_t(count)) : std::string();
    }

    // Reads until a final result code has arrived or timeoutMs has passed.
    std::string answer(int timeoutMs = 3000)
    {
        std::string text;
        const auto start = Clock::now();
        while (!finalResultEnds(text) && msSince(start) < timeoutMs) {
            text += readOnce(timeoutMs - msSince(start));
        }
        return text;
    }
    std::string request(const std::string& command)
    {
        send(command + "\r");
        return answer();
    }

    // One read as KVT's serial port makes it: up to totalMs for the first byte, then it ends
    // once intervalMs pass without one.
    std::string pausedRead(int intervalMs = 200, int totalMs = 5000)
    {
        std::string text = readOnce(totalMs);
        for (std::string more; !text.empty() && !(more = readOnce(intervalMs)).empty();) {
            text += more;
        }
        return text;
    }

    // What each read() call gives until quietMs pass without data.
    std::vector<std::string> chunks(int quietMs)
    {
        std::vector<std::string> pieces;
        for (std::string piece; !(piece = readOnce(quietMs)).empty();) {
            pieces.push_back(piece);
        }
        return pieces;
    }

    // Echo off, as KVT starts.
    void startUp()
    {
        ASSERT_TRUE(openDevice()) << path_;
        ASSERT_EQ(request("ate0"), "ate0\r\r\nOK\r\n");
    }

  private:
    std::unique_ptr<ChildProcess> process_;
    std::string path_;
    int fd_ = -1;
};

} // namespace simtest
