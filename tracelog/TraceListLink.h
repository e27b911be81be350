#pragma once

#include <mutex>

class TraceEvent;
class TraceListBox;

// A process-wide way into one trace list that may not exist yet (or any more): events sent
// while no list is attached are deleted and answered with -1.
//
// Threads: add() from any thread. attach() and detach() on the GUI thread, which is also
// where the list is destroyed (its destructor detaches it). mutex_ guards list_, and add()
// keeps it while handing an event to the list from another thread, so the list cannot be
// destroyed during that hand-over.
class TraceListLink {
public:
    TraceListLink() = default;
    virtual ~TraceListLink() = default;
    TraceListLink(const TraceListLink&) = delete;
    TraceListLink& operator=(const TraceListLink&) = delete;

    // Takes ownership in every case. On the GUI thread: the new row index, or -1. From another
    // thread the event is queued for the GUI thread: 0, or -1 when no list is attached.
    int add(TraceEvent* event);

    void attach(TraceListBox* list);
    void detach(TraceListBox* list);
    // GUI thread only.
    TraceListBox* list() const;

private:
    mutable std::mutex mutex_;
    TraceListBox* list_ = nullptr;
};
