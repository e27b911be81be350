#pragma once

#include <cstdint>
#include <sys/types.h>

// Names a process for life: its id together with its start time, so a process that later
// gets the same id is not taken for the one that died.
struct OwnerIdentity {
    int32_t pid = 0;
    uint64_t startTime = 0;

    static OwnerIdentity current();
    // True while the process runs; a zombie (ended, not yet reaped) is not alive.
    bool isAlive() const;
};
