#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

// Auto-reset events known by name inside this process: every open() of one name while the
// event is held gets the same event. set() releases one waiter; when nobody waits the event
// stays signalled and the next wait returns at once, consuming it.
//
// Threads: every operation may be called from any thread.
class NamedEvent {
  public:
    static constexpr int kSignalled = 0;
    static constexpr int kTimedOut = 258;
    static constexpr int kWaitForever = -1;

    // The event of that name, created unsignalled when nobody holds one.
    static std::shared_ptr<NamedEvent> open(const std::string& name);

    explicit NamedEvent(std::string name);
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    void set();
    // kSignalled when the event was (or became) signalled within timeoutMs, else kTimedOut.
    // A negative time-out waits without limit.
    int wait(int timeoutMs);

    const std::string& name() const { return name_; }

  private:
    const std::string name_;
    std::mutex lock_; // guards signalled_
    std::condition_variable changed_;
    bool signalled_ = false;
};
