#pragma once

#include <cstdint>
#include <string>

struct sqlite3;

// The layout of a session recording (documented for users in docs/recording.md). A recording
// is an SQLite database whose application id says it is ours and whose user version is the
// schema version it was written with.
class RecordingSchema {
  public:
    static constexpr std::int32_t kApplicationId = 0x4B565452; // "KVTR"
    static constexpr int kVersion = 1;

    // The statements that create an empty recording (tables, index, view, pragmas).
    static const char* createStatements();

    enum class Check {
        Ok,
        NotARecording, // not SQLite, or SQLite without our application id
        NewerSchema,   // ours, but written by a newer KVT
        Damaged,       // ours, but tables missing or the file cannot be read
    };
    // Looks at an open database; `detail` gets the reason for a result other than Ok.
    static Check check(sqlite3* database, std::string& detail);
    // The text users see for a check result about the file at path.
    static std::string describe(Check result, const std::string& path, const std::string& detail);
};
