#pragma once

#include "maker/tavra/OwnerIdentity.h"

struct QueueHeader;

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <pthread.h>
#include <string>

// One queue in a POSIX shared-memory object: a header with a robust process-shared mutex and
// a ring of fixed-size entries. Readers and writers sleep on futex words bumped after every
// change, so a process that dies while waiting or holding the lock stalls no one.
//
// Threads: any thread of any process may call read, write and markDeleted at once; the
// segment's mutex guards the ring (head, count, waiter counts). An object of this class is
// one process's mapping and is shared through std::shared_ptr so that a thread waiting on it
// keeps it mapped.
class SharedQueue {
  public:
    ~SharedQueue();
    SharedQueue(const SharedQueue&) = delete;
    SharedQueue& operator=(const SharedQueue&) = delete;

    // Creates the named object (the caller holds the CreationLock). *result gets a tavra result.
    static std::shared_ptr<SharedQueue> create(const std::string& segmentName, int entries, int maxMessage,
                                               int* result);
    // Opens the named object when it holds a live queue; removes it when its owner is dead.
    static std::shared_ptr<SharedQueue> open(const std::string& segmentName, int* result);

    int read(void* buffer, int bufferSize, int timeoutMs);
    int write(const void* message, int length, int timeoutMs);
    // Marks the queue deleted, wakes every waiter and removes the name.
    void markDeleted();

    int entries() const;
    int maxMessage() const;
    bool isDeleted() const;
    const OwnerIdentity& owner() const;

  private:
    SharedQueue(void* base, size_t size, std::string segmentName, dev_t device, ino_t inode);
    static std::shared_ptr<SharedQueue> map(int fd, const std::string& segmentName, size_t size);
    static int removeIfStale(const std::string& segmentName);
    // Maps a ready queue; *stale tells that its owner is dead (the mapping is then returned).
    static std::shared_ptr<SharedQueue> openMapped(const std::string& segmentName, int* result, bool* stale);
    void initialize(int entries, int maxMessage);
    bool lock();
    void unlock();
    void removeName();
    uint8_t* slot(uint32_t index) const;

    QueueHeader* header_;
    size_t size_;
    std::string segmentName_;
    dev_t device_;
    ino_t inode_;
};
