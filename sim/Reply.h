#pragma once

#include <string>

// Bytes the device sends in answer to what it received, with the way they are to go out.
struct Reply {
    std::string bytes;
    // The reply is cut into this many pieces that the peer's reads see one by one, so that
    // its end arrives only with the last of them.
    int reads = 1;
    // Only the first half goes out; then the line is hung up.
    bool hangUpMidway = false;
    // All of it goes out; then the line is hung up.
    bool hangUpAfter = false;
    // After this reply the device ignores everything it receives for this long.
    int silenceMs = 0;
    // The reply goes out this long after the one before it (an unsolicited line that comes
    // between exchanges).
    int delayMs = 0;
};
