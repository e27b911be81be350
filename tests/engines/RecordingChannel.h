#pragma once

#include "channel/KVTChannel.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// One value as the display would receive it: item identifier, index and the value's text.
struct Delivery {
    std::string itemId;
    int index;
    std::string value;

    bool operator==(const Delivery&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Delivery& delivery)
{
    return out << delivery.itemId << "[" << delivery.index << "]=\"" << delivery.value << "\"";
}

// A data channel that keeps every delivery as text, the way the real channel turns values into
// text, in place of the display. Messages and logs are not expected from the decoders and are
// counted so that a test can see one.
class RecordingChannel : public KVTChannel {
  public:
    void setDouble(const char* itemId, double value, int index) override
    {
        char text[64];
        std::snprintf(text, sizeof text, "%3.3f", value);
        record(itemId, index, text);
    }
    void setInt64(const char* itemId, std::int64_t value, int index) override
    {
        record(itemId, index, std::to_string(value));
    }
    void setInt(const char* itemId, int value, int index) override
    {
        record(itemId, index, std::to_string(value));
    }
    void setBool(const char* itemId, bool value, int index) override
    {
        record(itemId, index, value ? "true" : "false");
    }
    void setText(const char* itemId, const char* value, int index) override
    {
        record(itemId, index, value != nullptr ? value : "NULL");
    }
    void endUpdate() override
    {
        ++endUpdates;
        deliveriesSinceEndUpdate = 0;
    }
    int showMessage(const char*) override
    {
        ++messages;
        return 0;
    }
    int messageBox(const char*, int, unsigned, ...) override
    {
        ++messages;
        return 0;
    }
    void debugLog(const char*, ...) override { ++messages; }
    void traceLog(const char*, ...) override { ++messages; }
    void setTextColor(const std::string&, int, const std::string&) override { ++messages; }
    void setBackgroundColor(const std::string&, int, const std::string&) override { ++messages; }

    // The text last delivered to that item address, if any.
    std::optional<std::string> valueOf(const std::string& itemId, int index = -1) const
    {
        std::optional<std::string> found;
        for (const Delivery& delivery : deliveries) {
            if (delivery.itemId == itemId && delivery.index == index)
                found = delivery.value;
        }
        return found;
    }

    void clear()
    {
        deliveries.clear();
        endUpdates = 0;
        deliveriesSinceEndUpdate = 0;
    }

    std::vector<Delivery> deliveries;
    int endUpdates = 0;
    int deliveriesSinceEndUpdate = 0;
    int messages = 0;

  private:
    void record(const char* itemId, int index, std::string value)
    {
        deliveries.push_back({itemId, index, std::move(value)});
        ++deliveriesSinceEndUpdate;
    }
};
