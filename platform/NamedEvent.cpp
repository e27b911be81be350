/*
 * Finds events by name in a process-wide map of weak pointers and passes a signal to a waiter
 * through a flag guarded by a mutex. The map keeps no event alive: when the last holder lets go, a
 * pending signal is lost and the next open() of that name starts unsignalled.
 */
#include "platform/NamedEvent.h"

#include <chrono>
#include <map>

namespace {

// The names of the events that someone still holds. Entries of released events are
// replaced when their name is opened again.
struct EventRegistry {
    std::mutex lock; // guards events
    std::map<std::string, std::weak_ptr<NamedEvent>> events;
};

EventRegistry& registry()
{
    static EventRegistry theRegistry;
    return theRegistry;
}

} // namespace

std::shared_ptr<NamedEvent> NamedEvent::open(const std::string& name)
{
    EventRegistry& events = registry();
    // Held over lookup and creation, so two threads opening a new name cannot end up with two
    // events.
    std::lock_guard<std::mutex> hold(events.lock);
    std::weak_ptr<NamedEvent>& entry = events.events[name];
    if (std::shared_ptr<NamedEvent> held = entry.lock())
        return held;
    auto created = std::make_shared<NamedEvent>(name);
    entry = created;
    return created;
}

NamedEvent::NamedEvent(std::string name) : name_(std::move(name)) {}

void NamedEvent::set()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        signalled_ = true;
    }
    changed_.notify_one();
}

int NamedEvent::wait(int timeoutMs)
{
    std::unique_lock<std::mutex> hold(lock_);
    // Tested before sleeping and after each wake-up, which covers a set() made earlier as well as
    // spurious wake-ups.
    auto isSignalled = [this] { return signalled_; };
    if (timeoutMs < 0)
        changed_.wait(hold, isSignalled);
    else if (!changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), isSignalled))
        return kTimedOut;
    // Cleared under the lock, so just one waiter consumes the signal. Two set() calls before a
    // wait release only one.
    signalled_ = false;
    return kSignalled;
}
