#pragma once

#include "channel/KVTChannel.h"

#include <mutex>

// The channel of the single-process model: values become texts for the GUI definition,
// messages go to message boxes, log lines to the two log sinks.
//
// Threads: besides the channel thread, the position source delivers its gps items from a
// thread of its own. deliveryLock_ makes the value and colour deliveries and the update ends
// of both take turns, so the items, their thresholds and the observers still see one delivery
// at a time, as from one thread. Messages and log lines take no lock: a message box waits for
// the GUI thread, and a delivery must never wait for that.
class SingleProcessChannel : public KVTChannel {
  public:
    // Longest texts of a message box and of a log line; longer texts are cut.
    static constexpr std::size_t kMessageBufferSize = 100000;
    static constexpr std::size_t kLogBufferSize = 10000;

    void setDouble(const char* itemId, double value, int index) override;
    void setInt64(const char* itemId, std::int64_t value, int index) override;
    void setInt(const char* itemId, int value, int index) override;
    void setBool(const char* itemId, bool value, int index) override;
    void setText(const char* itemId, const char* value, int index) override;
    void endUpdate() override;
    int showMessage(const char* text) override;
    int messageBox(const char* format, int reserved, unsigned type, ...) override
        __attribute__((format(printf, 2, 5)));
    void debugLog(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void traceLog(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void setTextColor(const std::string& itemId, int index, const std::string& colourSpec) override;
    void setBackgroundColor(const std::string& itemId, int index, const std::string& colourSpec) override;

  private:
    void deliver(const char* itemId, const std::string& text, int index);

    std::mutex deliveryLock_; // guards nothing of its own: it serialises the deliveries
};
