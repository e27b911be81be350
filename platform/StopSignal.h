#pragma once

#include <atomic>
#include <chrono>

// A stop request that wakes every wait on it at once: a flag for checks and an event
// descriptor that waits watch beside their own (a port) with poll().
//
// Threads: raise() from any thread; the rest on the thread that waits.
class StopSignal {
  public:
    using Clock = std::chrono::steady_clock;

    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    void raise();
    bool raised() const { return raised_.load(); }
    // Readable once raised; stays readable.
    int handle() const { return event_; }
    // Sleeps until the deadline; false when the signal was raised before or meanwhile.
    bool sleepUntil(Clock::time_point deadline) const;

  private:
    std::atomic<bool> raised_{false};
    int event_ = -1;
};
