#pragma once

#include "maker/tavra/OwnerIdentity.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct QueueHeader;

// One queue in a POSIX shared-memory object: a header with a robust process-shared mutex and
// a ring of fixed-size entries. Readers and writers sleep on futex words bumped after every
// change, so a process that dies while waiting or holding the lock stalls no one.
//
// Every process of the user can write the object, lock or no lock. So the geometry (entries,
// largest message, slot size) and the owner are read once when the queue is mapped and kept
// here; head, count and entry lengths are read once per access into locals and checked
// against that geometry before use. A queue found inconsistent is broken for this process
// from then on and answers like an absent queue.
//
// Threads: any thread of any process may call read, write and markDeleted at once; the
// segment's mutex guards the ring (head, count). An object of this class is one process's
// mapping and is shared through std::shared_ptr so that a thread waiting on it keeps it
// mapped.
class SharedQueue {
  public:
    ~SharedQueue();
    SharedQueue(const SharedQueue&) = delete;
    SharedQueue& operator=(const SharedQueue&) = delete;

    // Creates the named object (the caller holds the CreationLock). *result gets a tavra result.
    static std::shared_ptr<SharedQueue> create(const std::string& segmentName, int entries, int maxMessage,
                                               int* result);
    // Opens the named object when it is the user's own and holds a sound, live queue; removes
    // it when its owner is dead.
    static std::shared_ptr<SharedQueue> open(const std::string& segmentName, int* result);

    int read(void* buffer, int bufferSize, int timeoutMs);
    int write(const void* message, int length, int timeoutMs);
    // Marks the queue deleted, wakes every waiter and removes the name.
    void markDeleted();

    bool isDeleted() const;
    bool isBroken() const;
    const OwnerIdentity& owner() const;

  private:
    using Clock = std::chrono::steady_clock;

    struct Geometry {
        uint32_t entries = 0;
        uint32_t maxMessage = 0;
        uint32_t slotSize = 0;
    };
    // head and count as read once under the lock, both checked.
    struct Ring {
        uint32_t head = 0;
        uint32_t count = 0;
    };
    enum class Awaited { Message, Room };

    SharedQueue(void* base, size_t size, std::string segmentName, const struct stat& object);
    static std::shared_ptr<SharedQueue> map(int fd, const std::string& segmentName);
    static int removeIfStale(const std::string& segmentName);
    // Maps a ready queue; *stale tells that its owner is dead (the mapping is then returned).
    static std::shared_ptr<SharedQueue> openMapped(const std::string& segmentName, int* result, bool* stale);
    void initialize(int entries, int maxMessage);
    bool adoptGeometry();
    bool lock();
    void unlock();
    int awaitLocked(Awaited awaited, Clock::time_point deadline, Ring* ring);
    // The common start of a read and a write: a broken queue is absent; otherwise take the lock
    // and wait for what the caller needs. TAVRA_OK means the lock is held and *ring is current.
    int lockWhen(Awaited awaited, int timeoutMs, Ring* ring);
    bool readRing(Ring* ring) const;
    int markBroken();
    void removeName();
    uint8_t* slot(uint32_t index) const;

    QueueHeader* header_;
    size_t size_;
    std::string segmentName_;
    dev_t device_;
    ino_t inode_;
    Geometry geometry_;
    OwnerIdentity owner_;
    std::atomic<bool> broken_{false};
};
