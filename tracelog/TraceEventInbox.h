#pragma once

#include <memory>
#include <mutex>
#include <vector>

class TraceEvent;

// Events handed to a list from threads other than the GUI thread, waiting for the GUI thread
// to take them. Events that pile up are taken together, so one hand-over serves a whole
// burst; the order of push() calls is the order of takeAll().
//
// Threads: push() from any thread; takeAll() on the GUI thread. mutex_ guards events_.
class TraceEventInbox {
  public:
    using Events = std::vector<std::unique_ptr<TraceEvent>>;

    TraceEventInbox();
    ~TraceEventInbox();
    TraceEventInbox(const TraceEventInbox&) = delete;
    TraceEventInbox& operator=(const TraceEventInbox&) = delete;

    // True when the inbox was empty, so the caller must arrange one take.
    bool push(std::unique_ptr<TraceEvent> event);
    Events takeAll();

  private:
    std::mutex mutex_;
    Events events_;
};
