#pragma once

#include "recording/SqliteStatement.h"

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

// What a route reads from a recording beside its values, over a read-only connection of its
// own: the start of the session and the background colours of one item, in the order they
// were given (times never go back along the colour table's seq).
//
// Threads: one object per thread.
class RouteRecording {
  public:
    RouteRecording() = default;
    ~RouteRecording();
    RouteRecording(const RouteRecording&) = delete;
    RouteRecording& operator=(const RouteRecording&) = delete;

    // Opens a file already checked to be a recording. False with detail() set when it cannot.
    bool open(const std::string& path);
    const std::string& detail() const { return detail_; }

    // The session's start in microseconds since 1970. False when the file is damaged.
    bool startUnixUs(std::int64_t& unixUs);
    // Every background colour the item was given ("#rrggbb", sorted, each once). False when
    // the file is damaged.
    bool backgroundColours(std::int64_t itemKey, std::vector<std::string>& colours);

    // Starts reading the item's background colours in order.
    void followColours(std::int64_t itemKey);
    // Takes every colour given before `beforeUs` into `colour` ("#rrggbb", or empty where the
    // file holds no readable colour). False when the file turns out damaged.
    bool takeColoursBefore(std::int64_t beforeUs, std::string& colour);

  private:
    bool damaged(int result);
    bool stepColour();

    sqlite3* database_ = nullptr;
    std::string detail_;
    SqliteStatement colours_;
    bool colourPending_ = false; // colours_ holds a row not yet taken
    bool coloursDone_ = true;
};
