#pragma once

#include "maker/tavra/SharedQueue.h"

#include <map>
#include <memory>
#include <mutex>

// This process's open queue handles, and the queues it opened lately. Opening a queue
// afresh costs several system calls; a queue opened before is handed out again while it is
// not deleted or broken and a process descriptor of its owner shows the owner alive. They are
// found by their name within the scope, without asking for the user id (a system call): a
// process that changes its user id still reaches the queues it opened before, as it does
// through handles it kept.
//
// Threads: any thread may call every member; mutex_ guards handles_, nextHandle_ and
// recent_. A
// reader keeps its queue's mapping alive through its own shared_ptr while it waits, so
// q_close or q_delete on another thread never unmaps memory in use.
class QueueTable {
  public:
    static QueueTable& instance();

    int create(const char* name, int entries, int maxMessage);
    int open(const char* name);
    int close(int handle);
    int remove(int handle);
    std::shared_ptr<SharedQueue> find(int handle);

  private:
    struct RecentQueue {
        std::shared_ptr<SharedQueue> queue;
        int ownerPidFd;
    };

    int add(std::shared_ptr<SharedQueue> queue);
    std::shared_ptr<SharedQueue> reuseRecent(const std::string& scopedName);
    void remember(const std::string& scopedName, const std::shared_ptr<SharedQueue>& queue);

    std::mutex mutex_;
    std::map<int, std::shared_ptr<SharedQueue>> handles_;
    int nextHandle_ = 1;
    std::map<std::string, RecentQueue> recent_; // by scoped name
};
