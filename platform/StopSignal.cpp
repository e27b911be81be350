/*
 * Pairs an atomic flag with an eventfd, so that raise() both answers later checks and wakes a
 * thread already blocked in poll().
 */
#include "platform/StopSignal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

StopSignal::StopSignal() : event_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

StopSignal::~StopSignal()
{
    if (event_ >= 0)
        ::close(event_);
}

void StopSignal::raise()
{
    // The flag is set before the write, so a waiter woken by the descriptor already finds raised()
    // true.
    raised_.store(true);
    const std::uint64_t one = 1;
    // The counter is never read, so it stays readable; a full counter is readable too.
    [[maybe_unused]] const ssize_t written = ::write(event_, &one, sizeof one);
}

bool StopSignal::sleepUntil(Clock::time_point deadline) const
{
    pollfd watched{event_, POLLIN, 0};
    while (!raised()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return true;
        // A failure other than a signal ends the sleep before the deadline.
        const int ready = ::poll(&watched, 1, static_cast<int>(std::min<long long>(left, 1 << 30)));
        if (ready < 0 && errno != EINTR)
            return !raised();
    }
    return false;
}
