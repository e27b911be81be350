#include "tracelog/TraceEventInbox.h"

#include "tracelog/TraceEvent.h"

TraceEventInbox::~TraceEventInbox()
{
    clear();
}

bool TraceEventInbox::push(TraceEvent* event)
{
    std::lock_guard lock(mutex_);
    const bool wasEmpty = events_.empty();
    events_.push_back(event);
    return wasEmpty;
}

std::vector<TraceEvent*> TraceEventInbox::takeAll()
{
    std::vector<TraceEvent*> taken;
    std::lock_guard lock(mutex_);
    taken.swap(events_);
    return taken;
}

void TraceEventInbox::clear()
{
    for (TraceEvent* event : takeAll())
        delete event;
}
