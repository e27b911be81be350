#pragma once

#include "recording/SqliteStatement.h"

#include <sqlite3.h>

#include <string>
#include <vector>

// The first column of every row a query gives on a recording opened read-only; empty when the
// file does not open.
inline std::vector<std::string> recordingRows(const std::string& path, const std::string& sql)
{
    sqlite3* database = nullptr;
    std::vector<std::string> result;
    if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        SqliteStatement statement(database, sql);
        while (statement.step() == SQLITE_ROW)
            result.push_back(statement.columnText(0));
    }
    sqlite3_close(database);
    return result;
}
