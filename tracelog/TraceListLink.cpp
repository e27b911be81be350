#include "tracelog/TraceListLink.h"

#include "platform/qt/GuiThread.h"
#include "tracelog/TraceEvent.h"
#include "tracelog/TraceListBox.h"

TraceListLink::TraceListLink() = default;

TraceListLink::~TraceListLink()
{
    if (TraceListBox* attached = list())
        attached->setLink(nullptr);
}

int TraceListLink::add(std::unique_ptr<TraceEvent> event)
{
    std::unique_lock lock(mutex_);
    TraceListBox* list = list_;
    if (list == nullptr) {
        if (!keepWaiting_)
            return -1;
        waiting_.push_back(std::move(event));
        return 0;
    }
    if (GuiThread::isCurrent()) {
        // Only the GUI thread destroys lists, so the list outlives this call without the lock,
        // and a row added here may open a message box or save a file.
        lock.unlock();
        return list->add(std::move(event));
    }
    return list->add(std::move(event));
}

void TraceListLink::attach(TraceListBox* list)
{
    TraceListBox* previous = nullptr;
    {
        std::lock_guard lock(mutex_);
        previous = list_;
        list_ = list;
    }
    connectList(previous, list);
}

void TraceListLink::attachAfter(TraceListBox* list, std::unique_ptr<TraceEvent> first)
{
    TraceListBox* previous = nullptr;
    {
        // Under the lock, so that no event from another thread gets in between: a new list
        // saves no file and shows no message box on these adds.
        std::lock_guard lock(mutex_);
        list->add(std::move(first));
        for (std::unique_ptr<TraceEvent>& event : waiting_)
            list->add(std::move(event));
        waiting_.clear();
        keepWaiting_ = false;
        previous = list_;
        list_ = list;
    }
    connectList(previous, list);
}

void TraceListLink::connectList(TraceListBox* previous, TraceListBox* list)
{
    if (previous != nullptr && previous != list)
        previous->setLink(nullptr);
    if (list != nullptr)
        list->setLink(this);
}

void TraceListLink::detach(TraceListBox* list)
{
    std::vector<std::unique_ptr<TraceEvent>> dropped;
    std::lock_guard lock(mutex_);
    if (list_ != list)
        return;
    list_ = nullptr;
    keepWaiting_ = false;
    dropped.swap(waiting_);
}

void TraceListLink::keepEventsUntilOpened()
{
    std::lock_guard lock(mutex_);
    keepWaiting_ = true;
}

TraceListBox* TraceListLink::list() const
{
    std::lock_guard lock(mutex_);
    return list_;
}
