#include "maker/tavra/SharedQueue.h"

#include "maker/tavra/CreationLock.h"
#include "maker/tavra/Futex.h"
#include "maker/tavra/QueueHeader.h"
#include "maker/tavra/tavra.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

constexpr int kMaxMessageLimit = 1 << 20;
constexpr uint64_t kMaxSegmentBytes = 1ull << 30;
// A writer waiting for room checks this often whether the reader's process still lives.
constexpr int64_t kOwnerCheckMs = 250;

constexpr size_t alignUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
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

SharedQueue::SharedQueue(void* base, size_t size, std::string segmentName, dev_t device, ino_t inode)
    : header_(static_cast<QueueHeader*>(base)), size_(size), segmentName_(std::move(segmentName)),
      device_(device), inode_(inode)
{
}

SharedQueue::~SharedQueue()
{
    munmap(header_, size_);
}

std::shared_ptr<SharedQueue> SharedQueue::map(int fd, const std::string& segmentName, size_t size)
{
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        return nullptr;
    }
    void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) {
        return nullptr;
    }
    return std::shared_ptr<SharedQueue>(new SharedQueue(base, size, segmentName, info.st_dev, info.st_ino));
}

std::shared_ptr<SharedQueue> SharedQueue::create(const std::string& segmentName, int entries, int maxMessage,
                                                 int* result)
{
    if (entries < 1 || maxMessage < 1 || maxMessage > kMaxMessageLimit) {
        *result = TAVRA_INVALID;
        return nullptr;
    }
    const uint64_t slotSize = alignUp(sizeof(uint32_t) + static_cast<size_t>(maxMessage), 8);
    const uint64_t bytes = kQueueSlotsOffset + slotSize * static_cast<uint64_t>(entries);
    if (bytes > kMaxSegmentBytes) {
        *result = TAVRA_NO_MEMORY;
        return nullptr;
    }
    int fd = shm_open(segmentName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        *result = removeIfStale(segmentName);
        if (*result != TAVRA_OK) {
            return nullptr;
        }
        fd = shm_open(segmentName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    if (fd < 0) {
        *result = errno == EEXIST ? TAVRA_EXISTS : TAVRA_SYSTEM;
        return nullptr;
    }
    // Reserve every page now: a sparse object on a full tmpfs would fault on first use.
    const int reserve = posix_fallocate(fd, 0, static_cast<off_t>(bytes));
    std::shared_ptr<SharedQueue> queue;
    if (reserve == 0) {
        queue = map(fd, segmentName, bytes);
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
    QueueHeader* header = new (header_) QueueHeader{};
    header->entries = static_cast<uint32_t>(entries);
    header->maxMessage = static_cast<uint32_t>(maxMessage);
    header->slotSize = static_cast<uint32_t>(alignUp(sizeof(uint32_t) + static_cast<size_t>(maxMessage), 8));
    header->owner = OwnerIdentity::current();
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&header->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    header->magic.store(kQueueMagic, std::memory_order_release);
}

// Called under the creation lock with an existing object of that name: removes it when no
// live process owns it. An object that is not ready was left half-made by a dead creator.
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
    const int fd = shm_open(segmentName.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) {
        if (errno != ENOENT) {
            *result = TAVRA_SYSTEM;
        }
        return nullptr;
    }
    struct stat info {};
    std::shared_ptr<SharedQueue> queue;
    if (fstat(fd, &info) == 0 && static_cast<size_t>(info.st_size) >= kQueueSlotsOffset) {
        queue = map(fd, segmentName, static_cast<size_t>(info.st_size));
    }
    close(fd);
    if (!queue) {
        return nullptr;
    }
    QueueHeader* header = queue->header_;
    if (header->magic.load(std::memory_order_acquire) != kQueueMagic || header->deleted.load() != 0) {
        return nullptr;
    }
    const uint64_t needed = kQueueSlotsOffset + uint64_t{header->slotSize} * header->entries;
    if (header->entries == 0 || needed > queue->size_ ||
        header->slotSize < sizeof(uint32_t) + header->maxMessage) {
        return nullptr;
    }
    if (!header->owner.isAlive()) {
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

uint8_t* SharedQueue::slot(uint32_t index) const
{
    return reinterpret_cast<uint8_t*>(header_) + kQueueSlotsOffset + size_t{header_->slotSize} * index;
}

int SharedQueue::read(void* buffer, int bufferSize, int timeoutMs)
{
    if (buffer == nullptr || bufferSize <= 0) {
        return TAVRA_INVALID;
    }
    const Clock::time_point deadline = deadlineAfter(timeoutMs);
    if (!lock()) {
        return TAVRA_SYSTEM;
    }
    for (;;) {
        if (header_->deleted.load() != 0) {
            unlock();
            return TAVRA_DELETED;
        }
        if (header_->count > 0) {
            break;
        }
        const int64_t left = remainingMs(deadline);
        if (left == 0) {
            unlock();
            return TAVRA_TIMEOUT;
        }
        const uint32_t seen = header_->written.load();
        ++header_->waitingReaders;
        unlock();
        Futex::wait(header_->written, seen, left);
        if (!lock()) {
            return TAVRA_SYSTEM;
        }
        --header_->waitingReaders;
    }
    const uint8_t* entry = slot(header_->head);
    uint32_t length;
    std::memcpy(&length, entry, sizeof length);
    length = std::min(length, header_->maxMessage);
    const int copied = static_cast<int>(std::min<uint32_t>(length, static_cast<uint32_t>(bufferSize)));
    std::memcpy(buffer, entry + sizeof length, static_cast<size_t>(copied));
    header_->head = (header_->head + 1) % header_->entries;
    --header_->count;
    header_->taken.fetch_add(1);
    const bool wake = header_->waitingWriters > 0;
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
    if (static_cast<uint32_t>(length) > header_->maxMessage) {
        return TAVRA_TOO_LONG;
    }
    const Clock::time_point deadline = deadlineAfter(timeoutMs);
    if (!lock()) {
        return TAVRA_SYSTEM;
    }
    for (;;) {
        if (header_->deleted.load() != 0) {
            unlock();
            return TAVRA_DELETED;
        }
        if (header_->count < header_->entries) {
            break;
        }
        int64_t left = remainingMs(deadline);
        if (left == 0) {
            unlock();
            return TAVRA_TIMEOUT;
        }
        if (!header_->owner.isAlive()) {
            unlock();
            return TAVRA_NOT_FOUND;
        }
        left = left < 0 ? kOwnerCheckMs : std::min(left, kOwnerCheckMs);
        const uint32_t seen = header_->taken.load();
        ++header_->waitingWriters;
        unlock();
        Futex::wait(header_->taken, seen, left);
        if (!lock()) {
            return TAVRA_SYSTEM;
        }
        --header_->waitingWriters;
    }
    const uint32_t tail = (header_->head + header_->count) % header_->entries;
    uint8_t* entry = slot(tail);
    const auto size = static_cast<uint32_t>(length);
    std::memcpy(entry, &size, sizeof size);
    std::memcpy(entry + sizeof size, message, size);
    ++header_->count;
    header_->written.fetch_add(1);
    const bool wake = header_->waitingReaders > 0;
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
    const int fd = shm_open(segmentName_.c_str(), O_RDONLY | O_CLOEXEC, 0);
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

int SharedQueue::entries() const
{
    return static_cast<int>(header_->entries);
}

int SharedQueue::maxMessage() const
{
    return static_cast<int>(header_->maxMessage);
}

bool SharedQueue::isDeleted() const
{
    return header_->deleted.load() != 0;
}

const OwnerIdentity& SharedQueue::owner() const
{
    return header_->owner;
}
