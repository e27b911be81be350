/*
 * Turns each value setter call into a bare increment and drops the arguments, so a run through
 * this channel needs no window and stores no values.
 */
#pragma once

#include "channel/KVTChannel.h"

#include <cstdint>
#include <string>

// A channel that only counts: every value delivered, and every log line (a decoding failure).
class CountingChannel : public KVTChannel {
  public:
    void setDouble(const char*, double, int) override { ++deliveries; }
    void setInt64(const char*, std::int64_t, int) override { ++deliveries; }
    void setInt(const char*, int, int) override { ++deliveries; }
    void setBool(const char*, bool, int) override { ++deliveries; }
    void setText(const char*, const char*, int) override { ++deliveries; }
    void endUpdate() override {}
    int showMessage(const char*) override { return 0; }
    int messageBox(const char*, int, unsigned, ...) override { return 0; }
    // Not counted, unlike traceLog, so debug output leaves the failure count unchanged.
    void debugLog(const char*, ...) override {}
    void traceLog(const char*, ...) override { ++failures; }
    void setTextColor(const std::string&, int, const std::string&) override {}
    void setBackgroundColor(const std::string&, int, const std::string&) override {}

    // Plain integers without a lock: deliver and read on one thread, or join the delivering thread
    // first.
    std::int64_t deliveries = 0;
    std::int64_t failures = 0;
};
