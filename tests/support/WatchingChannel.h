#pragma once

#include "channel/KVTChannel.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A channel for a source that delivers on a thread of its own. Keeps the last value of every
// item address, how often each was delivered, and every History and Debug Log line; the source
// delivers on its thread while the test looks on its own.
class WatchingChannel : public KVTChannel {
  public:
    static constexpr int kScalar = -1; // the index of an item that is no vector

    void setDouble(const char* id, double value, int index) override
    {
        record(id, std::to_string(value), index);
    }
    void setInt64(const char* id, std::int64_t value, int index) override
    {
        record(id, std::to_string(value), index);
    }
    void setInt(const char* id, int value, int index) override { record(id, std::to_string(value), index); }
    void setBool(const char* id, bool value, int index) override
    {
        record(id, value ? "true" : "false", index);
    }
    void setText(const char* id, const char* value, int index) override { record(id, value, index); }
    void endUpdate() override { ++updates_; }
    int showMessage(const char*) override { return 0; }
    int messageBox(const char*, int, unsigned, ...) override { return 0; }
    void debugLog(const char* format, ...) override
    {
        std::va_list arguments;
        va_start(arguments, format);
        keep(debugLines_, format, arguments);
        va_end(arguments);
    }
    void traceLog(const char* format, ...) override
    {
        std::va_list arguments;
        va_start(arguments, format);
        keep(historyLines_, format, arguments);
        va_end(arguments);
    }
    void setTextColor(const std::string&, int, const std::string&) override {}
    void setBackgroundColor(const std::string&, int, const std::string&) override {}

    // The last value of an item (of a vector's element); nullopt when it was never delivered.
    std::optional<std::string> value(const std::string& id, int index = kScalar) const
    {
        std::lock_guard lock(lock_);
        const auto found = values_.find({id, index});
        return found == values_.end() ? std::nullopt : std::optional(found->second);
    }
    bool hasValue(const std::string& id, int index = kScalar) const
    {
        const std::optional<std::string> text = value(id, index);
        return text && !text->empty();
    }
    std::vector<std::string> history() const
    {
        std::lock_guard lock(lock_);
        return historyLines_;
    }
    int historyCount(const std::string& line) const
    {
        const std::vector<std::string> lines = history();
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    int deliveries(const std::string& id, int index = kScalar) const
    {
        std::lock_guard lock(lock_);
        const auto found = counts_.find({id, index});
        return found == counts_.end() ? 0 : found->second;
    }
    std::vector<std::string> debugLog() const
    {
        std::lock_guard lock(lock_);
        return debugLines_;
    }
    int updates() const { return updates_.load(); }

  private:
    void record(const char* id, std::string value, int index)
    {
        std::lock_guard lock(lock_);
        values_[{id, index}] = std::move(value);
        ++counts_[{id, index}];
    }
    void keep(std::vector<std::string>& lines, const char* format, std::va_list arguments)
    {
        char text[2048];
        std::vsnprintf(text, sizeof text, format, arguments);
        std::lock_guard lock(lock_);
        lines.emplace_back(text);
    }

    mutable std::mutex lock_;
    std::map<std::pair<std::string, int>, std::string> values_;
    std::map<std::pair<std::string, int>, int> counts_;
    std::vector<std::string> historyLines_;
    std::vector<std::string> debugLines_;
    std::atomic<int> updates_{0};
};
