#pragma once

#include <mutex>
#include <vector>

class TraceEvent;

// Events handed to a list from threads other than the GUI thread, waiting for the GUI thread
// to take them. Events that pile up are taken together, so one hand-over serves a whole
// burst; the order of push() calls is the order of takeAll().
//
// Threads: push() from any thread; takeAll() and clear() on the GUI thread.
// mutex_ guards events_.
class TraceEventInbox {
public:
    TraceEventInbox() = default;
    ~TraceEventInbox();
    TraceEventInbox(const TraceEventInbox&) = delete;
    TraceEventInbox& operator=(const TraceEventInbox&) = delete;

    // Takes ownership; true when the inbox was empty, so the caller must arrange one take.
    bool push(TraceEvent* event);
    std::vector<TraceEvent*> takeAll();
    // Deletes every waiting event.
    void clear();

private:
    std::mutex mutex_;
    std::vector<TraceEvent*> events_;
};
