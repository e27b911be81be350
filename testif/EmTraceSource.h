#pragma once

#include "channel/FatalOutcome.h"

#include <cstdint>
#include <optional>

// What the test-interface engineering-mode engine needs of the test interface: configure the
// stack, ask it for engineering-mode reports, and take the report texts received meanwhile.
//
// Threads: called on the channel thread only.
class EmTraceSource {
  public:
    static constexpr int kTraceBufferSize = 2000;

    virtual ~EmTraceSource() = default;
    // Results as the commands' own: 0 acknowledged, 258 not sent or not acknowledged in time,
    // -3 too long.
    virtual int sendInitialConfiguration() = 0;
    virtual int requestEm(int mode, int bitmask) = 0;
    // 1 when the oldest waiting engineering-mode text was copied into buffer (which holds
    // kTraceBufferSize bytes), 0 when none waits (buffer untouched).
    virtual std::uint8_t pollTrace(char* buffer) = 0;
    // Set once the test interface met an error after which the program cannot go on; the
    // engine hands it on to the channel thread. A source without such errors never sets it.
    virtual std::optional<FatalOutcome> fatalOutcome() const { return std::nullopt; }
};
