/*
 * Produces recordings whose deliveries carry chosen times, so that replay tests do not depend on
 * how fast they were written. A RecordingWriter first creates the file and is stopped; then the
 * time of each row is overwritten directly in the SQLite database. The assertions end only this
 * function, so a calling test runs on after a failure here.
 */
#pragma once

#include "recording/RecordingWriter.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// One delivery: `index` is -1 for a scalar item, and `timeUs` counts from the start of the
// recording.
struct TimedValue {
    std::int64_t timeUs;
    std::string itemId;
    int index;
    std::string value;
};

// Writes a recording of these deliveries, in this order, at these times (microseconds since
// the start). The writer stamps its own clock; the given times replace it afterwards.
inline void writeTimedRecording(const std::string& path, const std::vector<TimedValue>& deliveries)
{
    {
        RecordingWriter writer;
        ASSERT_TRUE(writer.start(path, SessionFacts{}));
        for (const TimedValue& delivery : deliveries)
            writer.appendValue(delivery.itemId, delivery.index, delivery.value);
        writer.stop();
    }
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &database), SQLITE_OK);
    // One transaction around the loop, so that SQLite does not commit each update separately.
    ASSERT_EQ(sqlite3_exec(database, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* update = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(database, "UPDATE value SET t_us = ? WHERE seq = ?", -1, &update, nullptr),
              SQLITE_OK);
    for (std::size_t row = 0; row < deliveries.size(); ++row) {
        sqlite3_bind_int64(update, 1, deliveries[row].timeUs);
        // Row numbers in the database start at 1: deliveries[0] belongs to seq 1.
        sqlite3_bind_int64(update, 2, static_cast<sqlite3_int64>(row + 1));
        EXPECT_EQ(sqlite3_step(update), SQLITE_DONE);
        // A statement must be reset before new values can be bound to it and it can run again.
        sqlite3_reset(update);
    }
    // sqlite3_close() refuses with SQLITE_BUSY while a prepared statement is left.
    sqlite3_finalize(update);
    ASSERT_EQ(sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_close(database), SQLITE_OK);
}
