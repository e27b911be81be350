/*
 * Runs the queries for a route's session start and background colours on one SQLite connection.
 * open() has to succeed before the queries. followColours() then prepares the statement that
 * takeColoursBefore() advances row by row, holding back the first row that is too late for the
 * call. Failures leave their reason in detail_.
 */
#include "kvtexport/RouteRecording.h"

#include "kvtexport/RouteText.h"

#include <sqlite3.h>

#include <algorithm>

RouteRecording::~RouteRecording()
{
    // Members are destroyed after this body, and sqlite3_close refuses with SQLITE_BUSY while a
    // statement is unfinalised, so this one is dropped first.
    colours_ = SqliteStatement();
    sqlite3_close(database_);
}

bool RouteRecording::open(const std::string& path)
{
    if (sqlite3_open_v2(path.c_str(), &database_, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        return true;
    detail_ = database_ != nullptr ? sqlite3_errmsg(database_) : "cannot open the file";
    return false;
}

bool RouteRecording::damaged(int result)
{
    detail_ = sqlite3_errstr(result);
    return false;
}

bool RouteRecording::startUnixUs(std::int64_t& unixUs)
{
    SqliteStatement query(database_, "SELECT start_unix_us FROM session LIMIT 1");
    const int step = query.step();
    if (step == SQLITE_DONE) {
        detail_ = "no session row";
        return false;
    }
    if (step != SQLITE_ROW)
        return damaged(step);
    unixUs = query.columnInt(0);
    return true;
}

bool RouteRecording::backgroundColours(std::int64_t itemKey, std::vector<std::string>& colours)
{
    colours.clear();
    SqliteStatement query(database_, "SELECT DISTINCT rgb FROM colour "
                                     "WHERE item = ? AND target = 'background' ORDER BY rgb");
    query.bind(1, itemKey);
    int step = SQLITE_DONE;
    while ((step = query.step()) == SQLITE_ROW) {
        if (std::string colour = RouteText::normalisedColour(query.columnView(0)); !colour.empty())
            colours.push_back(std::move(colour));
    }
    // Spellings that differ in case only are one colour.
    std::sort(colours.begin(), colours.end());
    // unique drops adjacent repeats only, and lower-casing can undo the query's order: "#FF0000"
    // sorts before "#aa0000", but "#ff0000" after it.
    colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
    return step == SQLITE_DONE || damaged(step);
}

void RouteRecording::followColours(std::int64_t itemKey)
{
    colours_ = SqliteStatement(database_, "SELECT t_us, rgb FROM colour "
                                          "WHERE item = ? AND target = 'background' ORDER BY seq");
    colours_.bind(1, itemKey);
    colourPending_ = false;
    coloursDone_ = false;
}

bool RouteRecording::stepColour()
{
    const int step = colours_.step();
    colourPending_ = step == SQLITE_ROW;
    coloursDone_ = step != SQLITE_ROW;
    // Running out of rows is no failure.
    return step == SQLITE_ROW || step == SQLITE_DONE || damaged(step);
}

bool RouteRecording::takeColoursBefore(std::int64_t beforeUs, std::string& colour)
{
    while (!coloursDone_) {
        if (!colourPending_ && !stepColour())
            return false;
        // The row stays pending for a later call: with rows at 10 and 20, beforeUs 20 takes the
        // first and keeps the second, which 21 then takes.
        if (!colourPending_ || colours_.columnInt(0) >= beforeUs)
            return true;
        colour = RouteText::normalisedColour(colours_.columnView(1));
        colourPending_ = false;
    }
    return true;
}
