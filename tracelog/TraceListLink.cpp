#include "tracelog/TraceListLink.h"

#include "platform/qt/GuiThread.h"
#include "tracelog/TraceEvent.h"
#include "tracelog/TraceListBox.h"

int TraceListLink::add(TraceEvent* event)
{
    std::unique_lock lock(mutex_);
    TraceListBox* list = list_;
    if (list == nullptr) {
        lock.unlock();
        delete event;
        return -1;
    }
    if (GuiThread::isCurrent()) {
        // Only the GUI thread destroys lists, so the list outlives this call without the lock,
        // and a row added here may open a message box or save a file.
        lock.unlock();
        return list->add(event);
    }
    return list->add(event);
}

void TraceListLink::attach(TraceListBox* list)
{
    TraceListBox* previous = nullptr;
    {
        std::lock_guard lock(mutex_);
        previous = list_;
        list_ = list;
    }
    if (previous != nullptr && previous != list)
        previous->setLink(nullptr);
    if (list != nullptr)
        list->setLink(this);
}

void TraceListLink::detach(TraceListBox* list)
{
    std::lock_guard lock(mutex_);
    if (list_ == list)
        list_ = nullptr;
}

TraceListBox* TraceListLink::list() const
{
    std::lock_guard lock(mutex_);
    return list_;
}
