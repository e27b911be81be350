#pragma once

#include "maker/tavra/OwnerIdentity.h"

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

// The start of every queue's shared-memory object. Every process of the user can write it, so
// a process reads the geometry (entries, maxMessage, slotSize) once when it maps the queue
// and checks each ring index against its own copy before use.
struct QueueHeader {
    std::atomic<uint32_t> magic; // kQueueMagic, set last: the queue is ready
    uint32_t entries;
    uint32_t maxMessage;
    uint32_t slotSize; // 4 length bytes and maxMessage bytes, rounded up to 8
    OwnerIdentity owner;
    std::atomic<uint32_t> deleted;
    pthread_mutex_t mutex;
    // Guarded by mutex.
    uint32_t head;
    uint32_t count;
    // Raised under the mutex before a wait, lowered after it even when the mutex is lost.
    std::atomic<uint32_t> waitingReaders;
    std::atomic<uint32_t> waitingWriters;
    // Futex words: bumped under the mutex, waited on without it.
    std::atomic<uint32_t> written;
    std::atomic<uint32_t> taken;
};

constexpr uint32_t kQueueMagic = 0x51415654;
// The ring of slots begins here; each slot is a 32-bit length and the message bytes.
constexpr size_t kQueueSlotsOffset = 256;
static_assert(sizeof(QueueHeader) <= kQueueSlotsOffset);
