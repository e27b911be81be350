/*
 * Opens a finished or still growing recording read-only and gives query results as plain numbers
 * or joined text, so that tests can compare them in one line. Check isOpen before querying, as a
 * failed open leaves no connection.
 */
#pragma once

#include "recording/SqliteStatement.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

// A connection of the test's own to a recording, to check what the writer left in the file.
class RecordingFile {
  public:
    explicit RecordingFile(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &database_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            // SQLite usually hands back a connection even when opening fails, and it has to be
            // closed as well.
            sqlite3_close(database_);
            database_ = nullptr;
        }
    }
    ~RecordingFile() { sqlite3_close(database_); }
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;

    sqlite3* handle() const { return database_; }
    bool isOpen() const { return database_ != nullptr; }

    std::int64_t number(const std::string& sql) const
    {
        SqliteStatement statement(database_, sql);
        // A query without a row gives -1, which no count(*) can return.
        return statement.step() == SQLITE_ROW ? statement.columnInt(0) : -1;
    }
    // Every row of the query, its columns joined by '|'.
    std::vector<std::string> rows(const std::string& sql) const
    {
        std::vector<std::string> result;
        SqliteStatement statement(database_, sql);
        while (statement.step() == SQLITE_ROW) {
            std::string row;
            for (int column = 0; column < statement.columnCount(); ++column)
                row += (column > 0 ? "|" : "") + statement.columnText(column);
            result.push_back(row);
        }
        return result;
    }

  private:
    sqlite3* database_ = nullptr;
};
