#pragma once

#include <atomic>
#include <cstdint>

// Waiting on a 32-bit word in memory shared between processes. A waiter that dies leaves
// nothing behind that could stall a waker, unlike process-shared condition variables.
class Futex {
  public:
    // Sleeps while *word == expected, at most timeoutMs (negative: without limit).
    // Returns false when the time ran out. Wakes spuriously; callers re-check.
    static bool wait(std::atomic<uint32_t>& word, uint32_t expected, int64_t timeoutMs);
    static void wakeAll(std::atomic<uint32_t>& word);
};
