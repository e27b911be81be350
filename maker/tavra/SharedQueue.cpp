#include "maker/tavra/SharedQueue.h"

#include "maker/tavra/CreationLock.h"
#include "maker/tavra/Futex.h"
#include "maker/tavra/OwnObject.h"
#include "maker/tavra/QueueHeader.h"
#include "maker/tavra/tavra.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int kMaxMessageLimit = 1 << 20;
constexpr uint64_t kMaxSegmentBytes = 1ull << 30;
// A writer waiting for room checks this often whether the reader's process still lives.
constexpr int64_t kOwnerCheckMs = 250;
// Names may be planted by others: never follow a link, never block on a FIFO.
constexpr int kOpenFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;

constexpr size_t alignUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

uint32_t slotSizeFor(uint32_t maxMessage)
{
    return static_cast<uint32_t>(alignUp(sizeof(uint32_t) + size_t{maxMessage}, 8));
}

using Clock = std::chrono::steady_clock;

// The moment a wait of timeoutMs ends; the largest time point stands for "without limit".
Clock::time_point deadlineAfter(int timeoutMs)
{
    return timeoutMs < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeoutMs);
}

// Milliseconds left before the deadline, rounded up so that no wait ends early; -1 for
// without limit.
int64_t remainingMs(Clock::time_point deadline)
{
    if (deadline == Clock::time_point::max()) {
        return -1;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return std::max<int64_t>(0, left);
}

} // namespace

SharedQueue::SharedQueue(void* base, size_t size, std::string segmentName, const struct stat& object)
    : header_(static_cast<QueueHeader*>(base)), size_(size), segmentName_(std::move(segmentName)),
      device_(object.st_dev), inode_(object.st_ino)
{
}

SharedQueue::~SharedQueue()
{
    munmap(header_, size_);
}

// Maps the whole object behind fd, only when it is the user's own and large enough for a header.
std::shared_ptr<SharedQueue> SharedQueue::map(int fd, const std::string& segmentName)
{
    struct stat info {};
    if (fstat(fd, &info) != 0 || !OwnObject::isTrusted(info) ||
        static_cast<uint64_t>(info.st_size) < kQueueSlotsOffset) {
        return nullptr;
    }
    const auto size = static_cast<size_t>(info.st_size);
    void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) {
        return nullptr;
    }
    return std::shared_ptr<SharedQueue>(new SharedQueue(base, size, segmentName, info));
}

std::shared_ptr<SharedQueue> SharedQueue::create(const std::string& segmentName, int entries, int maxMessage,
                                                 int* result)
{
    if (entries < 1 || maxMessage < 1 || maxMessage > kMaxMessageLimit) {
        *result = TAVRA_INVALID;
        return nullptr;
    }
    const uint64_t slotSize = slotSizeFor(static_cast<uint32_t>(maxMessage));
    const uint64_t bytes = kQueueSlotsOffset + slotSize * static_cast<uint64_t>(entries);
    if (bytes > kMaxSegmentBytes) {
        *result = TAVRA_NO_MEMORY;
        return nullptr;
    }
    int fd = shm_open(segmentName.c_str(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags, 0600);
    if (fd < 0 && errno == EEXIST) {
        *result = removeIfStale(segmentName);
        if (*result != TAVRA_OK) {
            return nullptr;
        }
        fd = shm_open(segmentName.c_str(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags, 0600);
    }
    if (fd < 0) {
        *result = errno == EEXIST ? TAVRA_EXISTS : TAVRA_SYSTEM;
        return nullptr;
    }
    // Reserve every page now: a sparse object on a full tmpfs would fault on first use.
    const int reserve = posix_fallocate(fd, 0, static_cast<off_t>(bytes));
    std::shared_ptr<SharedQueue> queue;
    if (reserve == 0) {
        queue = map(fd, segmentName);
    }
    close(fd);
    if (!queue) {
        shm_unlink(segmentName.c_str());
        const bool shortOfMemory = reserve == ENOSPC || reserve == EFBIG || reserve == ENOMEM || reserve == 0;
        *result = shortOfMemory ? TAVRA_NO_MEMORY : TAVRA_SYSTEM;
        return nullptr;
    }
    queue->initialize(entries, maxMessage);
    *result = TAVRA_OK;
    return queue;
}

void SharedQueue::initialize(int entries, int maxMessage)
{
    geometry_ = {static_cast<uint32_t>(entries), static_cast<uint32_t>(maxMessage),
                 slotSizeFor(static_cast<uint32_t>(maxMessage))};
    owner_ = OwnerIdentity::current();
    QueueHeader* header = new (header_) QueueHeader{};
    header->entries = geometry_.entries;
    header->maxMessage = geometry_.maxMessage;
    header->slotSize = geometry_.slotSize;
    header->owner = owner_;
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&header->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    header->magic.store(kQueueMagic, std::memory_order_release);
}

// Takes the geometry and owner of a ready queue as they are now, when they describe a ring
// that fits the mapping; from here on only these copies are used.
bool SharedQueue::adoptGeometry()
{
    const Geometry geometry{header_->entries, header_->maxMessage, header_->slotSize};
    if (geometry.entries == 0 || geometry.maxMessage == 0 || geometry.maxMessage > kMaxMessageLimit ||
        geometry.slotSize != slotSizeFor(geometry.maxMessage) ||
        kQueueSlotsOffset + uint64_t{geometry.slotSize} * geometry.entries > size_) {
        return false;
    }
    geometry_ = geometry;
    owner_ = header_->owner;
    return true;
}

// Called under the creation lock with an existing object of that name: removes it when it is
// no live queue of the user. An object that is not ready was left half-made by a dead creator.
// Another user's object stays: the shared folder lets only its owner remove it.
int SharedQueue::removeIfStale(const std::string& segmentName)
{
    int openResult = TAVRA_OK;
    bool stale = false;
    if (openMapped(segmentName, &openResult, &stale) && !stale) {
        return TAVRA_EXISTS;
    }
    if (openResult == TAVRA_SYSTEM) {
        return TAVRA_SYSTEM;
    }
    shm_unlink(segmentName.c_str());
    return TAVRA_OK;
}

std::shared_ptr<SharedQueue> SharedQueue::open(const std::string& segmentName, int* result)
{
    bool stale = false;
    auto queue = openMapped(segmentName, result, &stale);
    if (stale) {
        queue->removeName();
        queue.reset();
    }
    return queue;
}

std::shared_ptr<SharedQueue> SharedQueue::openMapped(const std::string& segmentName, int* result, bool* stale)
{
    *result = TAVRA_NOT_FOUND;
    *stale = false;
    const int fd = shm_open(segmentName.c_str(), O_RDWR | kOpenFlags, 0);
    if (fd < 0) {
        // An object the user may not open, or a link, is not one of the user's queues.
        if (errno != ENOENT && errno != EACCES && errno != ELOOP) {
            *result = TAVRA_SYSTEM;
        }
        return nullptr;
    }
    auto queue = map(fd, segmentName);
    close(fd);
    if (!queue) {
        return nullptr;
    }
    if (queue->header_->magic.load(std::memory_order_acquire) != kQueueMagic ||
        queue->header_->deleted.load() != 0 || !queue->adoptGeometry()) {
        return nullptr;
    }
    if (!queue->owner_.isAlive()) {
        *stale = true;
        return queue;
    }
    *result = TAVRA_OK;
    return queue;
}

bool SharedQueue::lock()
{
    const int result = pthread_mutex_lock(&header_->mutex);
    if (result == EOWNERDEAD) {
        // The holder died; the ring fields are only ever left with a message lost.
        pthread_mutex_consistent(&header_->mutex);
        return true;
    }
    return result == 0;
}

void SharedQueue::unlock()
{
    pthread_mutex_unlock(&header_->mutex);
}

// Under the lock: reads head and count once and checks them, and the geometry in the
// header, against this process's geometry.
bool SharedQueue::readRing(Ring* ring) const
{
    ring->head = header_->head;
    ring->count = header_->count;
    return ring->head < geometry_.entries && ring->count <= geometry_.entries &&
           header_->entries == geometry_.entries && header_->maxMessage == geometry_.maxMessage &&
           header_->slotSize == geometry_.slotSize;
}

int SharedQueue::markBroken()
{
    broken_.store(true);
    return TAVRA_NOT_FOUND;
}

// index < geometry_.entries, checked by the caller.
uint8_t* SharedQueue::slot(uint32_t index) const
{
    return reinterpret_cast<uint8_t*>(header_) + kQueueSlotsOffset + size_t{geometry_.slotSize} * index;
}

// Called with the lock held; waits for a message (reader) or for room (writer). Returns
// TAVRA_OK with the lock still held and *ring the checked ring, any other result with the
// lock released.
int SharedQueue::awaitLocked(Awaited awaited, Clock::time_point deadline, Ring* ring)
{
    const bool reader = awaited == Awaited::Message;
    std::atomic<uint32_t>& changed = reader ? header_->written : header_->taken;
    std::atomic<uint32_t>& waiting = reader ? header_->waitingReaders : header_->waitingWriters;
    for (;;) {
        if (header_->deleted.load() != 0) {
            unlock();
            return TAVRA_DELETED;
        }
        if (!readRing(ring)) {
            unlock();
            return markBroken();
        }
        if (reader ? ring->count > 0 : ring->count < geometry_.entries) {
            return TAVRA_OK;
        }
        int64_t left = remainingMs(deadline);
        if (left == 0) {
            unlock();
            return TAVRA_TIMEOUT;
        }
        if (!reader) {
            // Only the owner reads: once it is gone no room will come.
            if (!owner_.isAlive()) {
                unlock();
                return TAVRA_NOT_FOUND;
            }
            left = left < 0 ? kOwnerCheckMs : std::min(left, kOwnerCheckMs);
        }
        const uint32_t seen = changed.load();
        waiting.fetch_add(1);
        unlock();
        Futex::wait(changed, seen, left);
        // Lowered before locking again, so a lock that cannot be taken leaves no count behind.
        waiting.fetch_sub(1);
        if (!lock()) {
            return TAVRA_SYSTEM;
        }
    }
}

int SharedQueue::lockWhen(Awaited awaited, int timeoutMs, Ring* ring)
{
    if (broken_.load()) {
        return TAVRA_NOT_FOUND;
    }
    const Clock::time_point deadline = deadlineAfter(timeoutMs);
    if (!lock()) {
        return TAVRA_SYSTEM;
    }
    return awaitLocked(awaited, deadline, ring);
}

int SharedQueue::read(void* buffer, int bufferSize, int timeoutMs)
{
    if (buffer == nullptr || bufferSize <= 0) {
        return TAVRA_INVALID;
    }
    Ring ring;
    const int ready = lockWhen(Awaited::Message, timeoutMs, &ring);
    if (ready != TAVRA_OK) {
        return ready;
    }
    const uint8_t* entry = slot(ring.head);
    uint32_t length;
    std::memcpy(&length, entry, sizeof length);
    if (length == 0 || length > geometry_.maxMessage) {
        unlock();
        return markBroken();
    }
    const int copied = static_cast<int>(std::min<uint32_t>(length, static_cast<uint32_t>(bufferSize)));
    std::memcpy(buffer, entry + sizeof length, static_cast<size_t>(copied));
    header_->head = (ring.head + 1) % geometry_.entries;
    header_->count = ring.count - 1;
    header_->taken.fetch_add(1);
    const bool wake = header_->waitingWriters.load() > 0;
    unlock();
    if (wake) {
        Futex::wakeAll(header_->taken);
    }
    return copied;
}

int SharedQueue::write(const void* message, int length, int timeoutMs)
{
    if (message == nullptr || length <= 0) {
        return TAVRA_INVALID;
    }
    if (static_cast<uint32_t>(length) > geometry_.maxMessage) {
        return TAVRA_TOO_LONG;
    }
    Ring ring;
    const int ready = lockWhen(Awaited::Room, timeoutMs, &ring);
    if (ready != TAVRA_OK) {
        return ready;
    }
    // Both below entries, so the sum cannot overflow.
    uint8_t* entry = slot((ring.head + ring.count) % geometry_.entries);
    const auto size = static_cast<uint32_t>(length);
    std::memcpy(entry, &size, sizeof size);
    std::memcpy(entry + sizeof size, message, size);
    header_->count = ring.count + 1;
    header_->written.fetch_add(1);
    const bool wake = header_->waitingReaders.load() > 0;
    unlock();
    if (wake) {
        Futex::wakeAll(header_->written);
    }
    return length;
}

void SharedQueue::markDeleted()
{
    if (lock()) {
        header_->deleted.store(1);
        header_->written.fetch_add(1);
        header_->taken.fetch_add(1);
        unlock();
    } else {
        header_->deleted.store(1);
    }
    Futex::wakeAll(header_->written);
    Futex::wakeAll(header_->taken);
    removeName();
}

// Unlinks the name only while it still names this very object, not a newer queue.
void SharedQueue::removeName()
{
    CreationLock creation;
    const int fd = shm_open(segmentName_.c_str(), O_RDONLY | kOpenFlags, 0);
    if (fd < 0) {
        return;
    }
    struct stat info {};
    const bool same = fstat(fd, &info) == 0 && info.st_dev == device_ && info.st_ino == inode_;
    close(fd);
    if (same) {
        shm_unlink(segmentName_.c_str());
    }
}

bool SharedQueue::isDeleted() const
{
    return header_->deleted.load() != 0;
}

bool SharedQueue::isBroken() const
{
    return broken_.load();
}

const OwnerIdentity& SharedQueue::owner() const
{
    return owner_;
}
