/*
 * Reads a recording back from its SQLite file, opened read-only. open() must have returned Ok
 * before the other methods are used, as they all query the handle it stores. The read methods
 * fetch rows in sequence order, either in pages that continue after a given number or through a
 * visitor, and the lookups by time turn a moment into such a number. Playback can thus seek by
 * time and then read on by sequence. A failed query returns false and leaves its text in detail_.
 */
#include "recording/RecordingReader.h"

#include "recording/SqliteStatement.h"

#include <sqlite3.h>

#include <algorithm>

namespace {

// An item index as stored, held to what an int can carry (a damaged file may hold any number).
int itemIndexColumn(const SqliteStatement& query, int column)
{
    // Clamped while still 64 bits wide; a plain cast of 4294967296 would give 0, which looks like
    // a valid index.
    return static_cast<int>(std::clamp<std::int64_t>(query.columnInt(column), INT32_MIN, INT32_MAX));
}

} // namespace

RecordingReader::~RecordingReader()
{
    // Closing a null handle is a harmless no-op in SQLite, so this also covers a reader that was
    // not opened.
    sqlite3_close(database_);
}

RecordingSchema::Check RecordingReader::open(const std::string& path)
{
    // A reader can be opened again: the old handle and everything learned from it are dropped
    // first, so a failed open leaves no earlier file behind.
    sqlite3_close(database_);
    database_ = nullptr;
    detail_.clear();
    hasUpdateEnds_ = false;
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // The message belongs to the handle and must be copied before the close below. SQLite
        // usually hands out a handle even when opening fails, and that one has to be closed too;
        // it is null only when there was no memory for it.
        detail_ = database != nullptr ? sqlite3_errmsg(database) : "cannot open the file";
        sqlite3_close(database);
        return RecordingSchema::Check::NotARecording;
    }
    const RecordingSchema::Check result = RecordingSchema::check(database, detail_);
    if (result != RecordingSchema::Check::Ok) {
        sqlite3_close(database);
        return result;
    }
    // Stored only after the check has passed, so database_ stays null for a file that was refused.
    database_ = database;
    // A recording without this table is still accepted; the flag lets the update-end methods
    // answer "none" instead of failing on a missing table.
    SqliteStatement updateEnds(database_,
                               "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'update_end'");
    hasUpdateEnds_ = updateEnds.step() == SQLITE_ROW;
    return result;
}

bool RecordingReader::startUnixUs(std::int64_t& result)
{
    SqliteStatement statement(database_, "SELECT start_unix_us FROM session");
    const int step = statement.step();
    // A session table without a row counts as damage here, unlike in items(), where no rows is a
    // normal end. If the statement could not be prepared, that error is the one reported.
    if (step != SQLITE_ROW)
        return damaged(statement.isValid() ? step : statement.prepareResult());
    result = statement.columnInt(0);
    return true;
}

// Returns false in every case, so that callers can write "step == SQLITE_DONE || damaged(step)":
// true at the normal end, otherwise false with the text set.
bool RecordingReader::damaged(int result)
{
    detail_ = sqlite3_errstr(result);
    return false;
}

bool RecordingReader::items(std::vector<Item>& result)
{
    result.clear();
    SqliteStatement query(database_, "SELECT id, item_id, item_index, full_name FROM item "
                                     "ORDER BY item_id, item_index");
    int step = SQLITE_DONE;
    while ((step = query.step()) == SQLITE_ROW) {
        result.push_back(
            {query.columnInt(0), query.columnText(1), itemIndexColumn(query, 2), query.columnText(3)});
    }
    return step == SQLITE_DONE || damaged(step);
}

// Visits the values from fromUs to toUs, both included, in the order of their sequence numbers. An
// empty itemKeys list means every item.
bool RecordingReader::forEachValue(const Range& range, const ValueVisitor& visit)
{
    std::vector<std::int64_t> wanted = range.itemKeys;
    // Sorted on a copy for the binary search below; the caller's list may come in any order.
    std::sort(wanted.begin(), wanted.end());
    SqliteStatement query(database_,
                          "SELECT t_us, item, value FROM value WHERE t_us BETWEEN ? AND ? ORDER BY seq");
    query.bind(1, range.fromUs);
    query.bind(2, range.toUs);
    int step = SQLITE_DONE;
    while ((step = query.step()) == SQLITE_ROW) {
        const std::int64_t item = query.columnInt(1);
        if (!wanted.empty() && !std::binary_search(wanted.begin(), wanted.end(), item))
            continue;
        // A visitor that returns false ends the walk early, which is a success and not an error.
        if (!visit(query.columnInt(0), item, query.columnView(2)))
            return true;
    }
    return step == SQLITE_DONE || damaged(step);
}

// False stands for two things: no value of the item before timeUs, or a failed read. Only the
// second sets detail_, and in both cases value is left as it was.
bool RecordingReader::latestBefore(std::int64_t itemKey, std::int64_t timeUs, std::string& value)
{
    // Strictly before timeUs; among values with the same time the highest sequence number, the
    // last one stored, wins.
    SqliteStatement query(database_, "SELECT value FROM value WHERE item = ? AND t_us < ? "
                                     "ORDER BY t_us DESC, seq DESC LIMIT 1");
    query.bind(1, itemKey);
    query.bind(2, timeUs);
    const int step = query.step();
    if (step == SQLITE_ROW) {
        value = query.columnText(0);
        return true;
    }
    if (step != SQLITE_DONE)
        damaged(step);
    return false;
}

// One page of at most limit values after afterSeq, which is itself excluded: pass the seq of the
// last row received to get the next page. An empty result with true means the end is reached.
bool RecordingReader::readDeliveries(std::int64_t afterSeq, int limit, std::vector<Delivery>& result)
{
    result.clear();
    SqliteStatement query(database_,
                          "SELECT value.seq, value.t_us, item.item_id, item.item_index, value.value "
                          "FROM value JOIN item ON item.id = value.item "
                          "WHERE value.seq > ? ORDER BY value.seq LIMIT ?");
    query.bind(1, afterSeq);
    query.bind(2, static_cast<std::int64_t>(limit));
    int step = SQLITE_DONE;
    while ((step = query.step()) == SQLITE_ROW) {
        result.push_back({query.columnInt(0), query.columnInt(1), query.columnText(2),
                          itemIndexColumn(query, 3), query.columnText(4)});
    }
    return step == SQLITE_DONE || damaged(step);
}

// Pages like readDeliveries(), but over the colour table and only for rows whose source is the
// backend. The flag in each result is true for the target "background" and false for any other
// target.
bool RecordingReader::readBackendColours(std::int64_t afterSeq, int limit,
                                         std::vector<ColourDelivery>& result)
{
    result.clear();
    SqliteStatement query(database_,
                          "SELECT colour.seq, colour.t_us, item.item_id, item.item_index, "
                          "colour.target, colour.rgb FROM colour JOIN item ON item.id = colour.item "
                          "WHERE colour.seq > ? AND colour.source = 'backend' "
                          "ORDER BY colour.seq LIMIT ?");
    query.bind(1, afterSeq);
    query.bind(2, static_cast<std::int64_t>(limit));
    int step = SQLITE_DONE;
    while ((step = query.step()) == SQLITE_ROW) {
        result.push_back({query.columnInt(0), query.columnInt(1), query.columnText(2),
                          itemIndexColumn(query, 3), query.columnText(4) == "background",
                          query.columnText(5)});
    }
    return step == SQLITE_DONE || damaged(step);
}

bool RecordingReader::readUpdateEnds(std::int64_t afterSeq, int limit, std::vector<UpdateEnd>& result)
{
    result.clear();
    // True with an empty result: a recording without the table simply has no update ends.
    if (!hasUpdateEnds_)
        return true;
    SqliteStatement query(database_, "SELECT seq, t_us, last_value FROM update_end WHERE seq > ? "
                                     "ORDER BY seq LIMIT ?");
    if (!query.isValid()) { // the table is there without its columns
        detail_ = sqlite3_errmsg(database_);
        return false;
    }
    query.bind(1, afterSeq);
    query.bind(2, static_cast<std::int64_t>(limit));
    int step = SQLITE_DONE;
    while ((step = query.step()) == SQLITE_ROW)
        result.push_back({query.columnInt(0), query.columnInt(1), query.columnInt(2)});
    return step == SQLITE_DONE || damaged(step);
}

// Finds the first row numbered seq or higher, since numbers may have gaps. The return value tells
// whether there is one; failed is set only on a read error and otherwise not touched, so the
// caller must start it as false.
bool RecordingReader::firstRowFrom(const char* table, std::int64_t seq, std::int64_t& found,
                                   std::int64_t& timeUs, bool& failed)
{
    // A table name cannot be bound as a parameter, so it is joined into the text; the callers pass
    // fixed names.
    SqliteStatement query(database_, std::string("SELECT seq, t_us FROM ") + table +
                                         " WHERE seq >= ? ORDER BY seq LIMIT 1");
    query.bind(1, seq);
    const int step = query.step();
    if (step == SQLITE_ROW) {
        found = query.columnInt(0);
        timeUs = query.columnInt(1);
        return true;
    }
    if (step != SQLITE_DONE) {
        damaged(step);
        failed = true;
    }
    return false;
}

bool RecordingReader::lastSeqAtOrBefore(std::int64_t timeUs, std::int64_t& seq)
{
    return lastRowAtOrBefore("value", timeUs, seq);
}

bool RecordingReader::lastColourSeqAtOrBefore(std::int64_t timeUs, std::int64_t& seq)
{
    return lastRowAtOrBefore("colour", timeUs, seq);
}

bool RecordingReader::lastUpdateEndSeqAtOrBefore(std::int64_t timeUs, std::int64_t& seq)
{
    if (!hasUpdateEnds_) {
        seq = 0;
        return true;
    }
    return lastRowAtOrBefore("update_end", timeUs, seq);
}

// Finds the last row at or before timeUs by bisecting the sequence numbers, which takes a few key
// lookups instead of a scan over the times. It relies on times that do not decrease as seq grows.
// When every row is later, seq becomes the number just below the lowest one; for an empty table it
// stays 0.
bool RecordingReader::lastRowAtOrBefore(const char* table, std::int64_t timeUs, std::int64_t& seq)
{
    seq = 0;
    // Each bound in a query of its own: SQLite reads one end of the key for a lone min() or
    // max(), but scans the whole table for the two together.
    SqliteStatement bounds(database_, std::string("SELECT (SELECT min(seq) FROM ") + table +
                                          "), (SELECT max(seq) FROM " + table + ")");
    // Aggregates give one row even for an empty table, so anything but a row is an error.
    const int step = bounds.step();
    if (step != SQLITE_ROW)
        return damaged(step);
    const std::int64_t lowest = bounds.columnInt(0);
    const std::int64_t highest = bounds.columnInt(1);
    if (highest < lowest || highest == 0)
        return true;
    // Every row numbered below `low` is at or before timeUs, every one from `high` on after.
    std::int64_t low = lowest;
    std::int64_t high = highest + 1;
    // With rows 1, 2, 5, 6 at times 10, 20, 30, 40 and timeUs 25: the range starts as 1 to 7;
    // middle 4 finds row 5, too late, so high is 4; middle 2 fits, so low is 3; middle 3 finds row
    // 5 again, so high is 3. The result is 2.
    while (low < high) {
        const std::int64_t middle = low + (high - low) / 2;
        std::int64_t found = 0;
        std::int64_t foundUs = 0;
        bool failed = false;
        const bool exists = firstRowFrom(table, middle, found, foundUs, failed);
        if (failed)
            return false;
        // Continuing after the found row rather than after middle skips the gap between them. Each
        // round shrinks the range, since found is never below middle.
        if (exists && foundUs <= timeUs)
            low = found + 1;
        else
            high = middle;
    }
    seq = low - 1;
    return true;
}

// The colours in force at uptoSeq: the newest backend row for each pair of item and target,
// ordered by sequence number. uptoSeq is included here but excluded by readBackendColours(), so
// passing the same number to both neither repeats nor skips a row.
bool RecordingReader::latestBackendColours(std::int64_t uptoSeq, std::vector<ColourDelivery>& result)
{
    result.clear();
    // With max(), SQLite takes the other columns from the row holding the maximum.
    SqliteStatement query(
        database_, "SELECT max(colour.seq), colour.t_us, item.item_id, item.item_index, colour.target, "
                   "colour.rgb FROM colour JOIN item ON item.id = colour.item "
                   "WHERE colour.seq <= ? AND colour.source = 'backend' "
                   "GROUP BY colour.item, colour.target ORDER BY 1");
    query.bind(1, uptoSeq);
    int step = SQLITE_DONE;
    while ((step = query.step()) == SQLITE_ROW) {
        result.push_back({query.columnInt(0), query.columnInt(1), query.columnText(2),
                          itemIndexColumn(query, 3), query.columnText(4) == "background",
                          query.columnText(5)});
    }
    return step == SQLITE_DONE || damaged(step);
}

// The time of the row with the highest sequence number, found from the end of the key. A recording
// without values gives 0 and still succeeds.
bool RecordingReader::lastTimeUs(std::int64_t& timeUs)
{
    timeUs = 0;
    SqliteStatement query(database_, "SELECT t_us FROM value ORDER BY seq DESC LIMIT 1");
    const int step = query.step();
    if (step == SQLITE_ROW)
        timeUs = query.columnInt(0);
    return step == SQLITE_ROW || step == SQLITE_DONE || damaged(step);
}
