/*
 * Gives out integer handles for shared queues and caches opened queues so that a repeated open can
 * skip the mapping. An open tries the cache first, then maps the object and remembers it, while a
 * create goes to SharedQueue under the creation lock; both finish in add. Handles and cache
 * entries share ownership, so closing a handle may leave the queue mapped.
 */
#include "maker/tavra/QueueTable.h"

#include "maker/tavra/CreationLock.h"
#include "maker/tavra/QueueNames.h"
#include "maker/tavra/tavra.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

namespace {

constexpr size_t kRecentQueues = 32;

int openPidFd(pid_t pid)
{
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

bool processEnded(int pidFd)
{
    // A process descriptor turns readable when its process ends. The zero timeout makes this a
    // mere check, and a failed poll (-1) also counts as ended, which leads to a fresh open.
    pollfd ended{pidFd, POLLIN, 0};
    return poll(&ended, 1, 0) != 0;
}

} // namespace

QueueTable& QueueTable::instance()
{
    // Never destroyed: task threads may still wait on queues while the process exits.
    static auto* const instance = new QueueTable;
    return *instance;
}

int QueueTable::create(const char* name, int entries, int maxMessage)
{
    const std::string segment = QueueNames::segmentName(name);
    if (segment.empty()) {
        return TAVRA_INVALID;
    }
    // Held until return, so checking for a stale object, removing it and building the new one
    // happen as one step.
    CreationLock creation;
    if (!creation.held()) {
        return TAVRA_SYSTEM;
    }
    int result = TAVRA_SYSTEM;
    auto queue = SharedQueue::create(segment, entries, maxMessage, &result);
    return queue ? add(std::move(queue)) : result;
}

int QueueTable::open(const char* name)
{
    const std::string scoped = QueueNames::scopedName(name);
    if (scoped.empty()) {
        return TAVRA_NOT_FOUND;
    }
    if (auto queue = reuseRecent(scoped)) {
        return add(std::move(queue));
    }
    int result = TAVRA_NOT_FOUND;
    auto queue = SharedQueue::open(QueueNames::segmentOfScoped(scoped), &result);
    if (!queue) {
        return result;
    }
    remember(scoped, queue);
    return add(std::move(queue));
}

std::shared_ptr<SharedQueue> QueueTable::reuseRecent(const std::string& scopedName)
{
    std::lock_guard lock(mutex_);
    auto entry = recent_.find(scopedName);
    if (entry == recent_.end()) {
        return nullptr;
    }
    // The two flags are plain memory reads, so the system call in processEnded is made only when
    // both are clear.
    if (!entry->second.queue->isDeleted() && !entry->second.queue->isBroken() &&
        !processEnded(entry->second.ownerPidFd)) {
        return entry->second.queue;
    }
    ::close(entry->second.ownerPidFd);
    recent_.erase(entry);
    return nullptr;
}

void QueueTable::remember(const std::string& scopedName, const std::shared_ptr<SharedQueue>& queue)
{
    const int pidFd = openPidFd(queue->owner().pid);
    // Checked again after the descriptor exists, so it cannot name a later process of that id.
    if (pidFd < 0 || !queue->owner().isAlive()) {
        if (pidFd >= 0) {
            ::close(pidFd);
        }
        return;
    }
    std::lock_guard lock(mutex_);
    // A full cache drops the first entry in name order, not the oldest. Handles to that queue keep
    // working through their own shared_ptr.
    if (recent_.size() >= kRecentQueues) {
        ::close(recent_.begin()->second.ownerPidFd);
        recent_.erase(recent_.begin());
    }
    // Another thread may have remembered the same name since reuseRecent missed; its descriptor is
    // closed before the entry is overwritten, or it would leak.
    auto [entry, added] = recent_.try_emplace(scopedName, RecentQueue{queue, pidFd});
    if (!added) {
        ::close(entry->second.ownerPidFd);
        entry->second = RecentQueue{queue, pidFd};
    }
}

int QueueTable::add(std::shared_ptr<SharedQueue> queue)
{
    std::lock_guard lock(mutex_);
    // Handles are not reused soon, so a stale handle does not reach another queue.
    while (handles_.count(nextHandle_) != 0) {
        nextHandle_ = nextHandle_ == INT_MAX ? 1 : nextHandle_ + 1;
    }
    const int handle = nextHandle_;
    // Wraps from INT_MAX to 1, so a handle is always positive.
    nextHandle_ = nextHandle_ == INT_MAX ? 1 : nextHandle_ + 1;
    handles_.emplace(handle, std::move(queue));
    return handle;
}

std::shared_ptr<SharedQueue> QueueTable::find(int handle)
{
    std::lock_guard lock(mutex_);
    auto entry = handles_.find(handle);
    return entry == handles_.end() ? nullptr : entry->second;
}

int QueueTable::close(int handle)
{
    std::lock_guard lock(mutex_);
    return handles_.erase(handle) != 0 ? TAVRA_OK : TAVRA_BAD_HANDLE;
}

int QueueTable::remove(int handle)
{
    std::shared_ptr<SharedQueue> queue;
    {
        std::lock_guard lock(mutex_);
        auto entry = handles_.find(handle);
        if (entry == handles_.end()) {
            return TAVRA_BAD_HANDLE;
        }
        // Moved out so that markDeleted runs without mutex_: it waits for the queue's lock and the
        // creation lock, which would stall every other table call. Other handles to this queue
        // stay in the table and find it deleted.
        queue = std::move(entry->second);
        handles_.erase(entry);
    }
    queue->markDeleted();
    return TAVRA_OK;
}
