#pragma once

#include <memory>
#include <mutex>
#include <vector>

class TraceEvent;
class TraceListBox;

// A process-wide way into one trace list that may not exist yet (or any more). Events sent
// while no list is attached are dropped and answered with -1, unless the link keeps them for
// the list it is waiting for (see keepEventsUntilOpened()).
//
// Threads: add() from any thread. attach(), detach() and attachAfter() on the GUI thread,
// which is also where the list is destroyed (its destructor detaches it). mutex_ guards list_,
// waiting_ and keepWaiting_; add() keeps it while handing an event to the list from another
// thread, so the list cannot be destroyed during that hand-over.
class TraceListLink {
  public:
    TraceListLink();
    // Lets go of the list (GUI thread).
    virtual ~TraceListLink();
    TraceListLink(const TraceListLink&) = delete;
    TraceListLink& operator=(const TraceListLink&) = delete;

    // On the GUI thread: the new row index, or -1. From another thread the event is queued
    // for the GUI thread: 0, or -1 when no list is attached. An event kept for a list that is
    // not there yet: 0.
    int add(std::unique_ptr<TraceEvent> event);

    void attach(TraceListBox* list);
    // A list that goes away does not come back: events kept for it are dropped, and so is
    // every later event until another list is attached.
    void detach(TraceListBox* list);
    // GUI thread only.
    TraceListBox* list() const;

  protected:
    // From now until a list is attached with attachAfter(), events that find no list wait.
    void keepEventsUntilOpened();
    // Attaches the list after giving it `first` and then the events that waited, in order,
    // before any other event can reach it.
    void attachAfter(TraceListBox* list, std::unique_ptr<TraceEvent> first);

  private:
    void connectList(TraceListBox* previous, TraceListBox* list);

    mutable std::mutex mutex_;
    TraceListBox* list_ = nullptr;
    bool keepWaiting_ = false;
    std::vector<std::unique_ptr<TraceEvent>> waiting_;
};
