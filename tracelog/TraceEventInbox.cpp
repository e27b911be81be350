/*
 * Tests for emptiness and adds under one lock, so between two takes only the first push() returns
 * true.
 */
#include "tracelog/TraceEventInbox.h"

#include "tracelog/TraceEvent.h"

TraceEventInbox::TraceEventInbox() = default;

TraceEventInbox::~TraceEventInbox() = default;

bool TraceEventInbox::push(std::unique_ptr<TraceEvent> event)
{
    std::lock_guard lock(mutex_);
    const bool wasEmpty = events_.empty();
    events_.push_back(std::move(event));
    return wasEmpty;
}

TraceEventInbox::Events TraceEventInbox::takeAll()
{
    Events taken;
    std::lock_guard lock(mutex_);
    // Swapping keeps the lock short: no event is moved or destroyed under it.
    taken.swap(events_);
    return taken;
}
