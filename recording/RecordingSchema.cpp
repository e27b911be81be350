/*
 * Holds the SQL that lays out a recording and decides whether an open database can be read as one.
 * The check goes from the file header inwards: application id, then schema version, then trial
 * preparations of the queries on the tables. It stops at the first step that fails and leaves the
 * reason in detail, which describe() then puts into a sentence for the user. Nothing is kept
 * between calls.
 */
#include "recording/RecordingSchema.h"

#include "recording/SqliteStatement.h"

#include <sqlite3.h>

#include <array>

namespace {

// The seq columns are INTEGER PRIMARY KEY, so SQLite numbers a row itself when an insert leaves
// seq out, and ascending seq is then the order of insertion. The index on (item, t_us) lets one
// item be looked up by time without a walk over the values of the others.
constexpr const char* kCreate = R"sql(
PRAGMA application_id = 1263948882;
PRAGMA user_version = 1;
CREATE TABLE session (
    start_wall_time TEXT NOT NULL,
    start_unix_us INTEGER NOT NULL,
    kvt_version TEXT NOT NULL,
    backend TEXT NOT NULL,
    interface TEXT NOT NULL,
    port TEXT NOT NULL,
    gui_definition_file TEXT NOT NULL,
    gui_definition_text TEXT NOT NULL
);
CREATE TABLE item (
    id INTEGER PRIMARY KEY,
    item_id TEXT NOT NULL,
    item_index INTEGER NOT NULL,
    full_name TEXT NOT NULL,
    UNIQUE (item_id, item_index)
);
CREATE TABLE value (
    seq INTEGER PRIMARY KEY,
    t_us INTEGER NOT NULL,
    item INTEGER NOT NULL REFERENCES item (id),
    value TEXT NOT NULL
);
CREATE INDEX value_by_item_time ON value (item, t_us);
CREATE TABLE colour (
    seq INTEGER PRIMARY KEY,
    t_us INTEGER NOT NULL,
    item INTEGER NOT NULL REFERENCES item (id),
    target TEXT NOT NULL CHECK (target IN ('text', 'background')),
    rgb TEXT NOT NULL,
    source TEXT NOT NULL CHECK (source IN ('backend', 'threshold'))
);
CREATE TABLE history (
    seq INTEGER PRIMARY KEY,
    t_us INTEGER NOT NULL,
    wall_time INTEGER NOT NULL,
    kind TEXT NOT NULL,
    text TEXT NOT NULL
);
CREATE TABLE update_end (
    seq INTEGER PRIMARY KEY,
    t_us INTEGER NOT NULL,
    last_value INTEGER NOT NULL
);
CREATE VIEW value_named AS
    SELECT value.seq, value.t_us, item.full_name, item.item_id, item.item_index, value.value
    FROM value JOIN item ON item.id = value.item;
)sql";

// The queries every reader relies on: a file on which one of them cannot be prepared lacks a
// table or a column. The update_end table is not among them: files recorded before it existed
// lack it and are still good recordings (without update ends).
constexpr std::array kProbes{
    "SELECT start_wall_time, start_unix_us, kvt_version, backend, interface, port, gui_definition_file, "
    "gui_definition_text FROM session",
    "SELECT id, item_id, item_index, full_name FROM item",
    "SELECT seq, t_us, item, value FROM value",
    "SELECT seq, t_us, item, target, rgb, source FROM colour",
    "SELECT seq, t_us, wall_time, kind, text FROM history",
};

static_assert(RecordingSchema::kApplicationId == 1263948882);

bool readPragma(sqlite3* database, const char* sql, std::int64_t& value, std::string& detail)
{
    SqliteStatement pragma(database, sql);
    const int result = pragma.step();
    if (result != SQLITE_ROW) {
        // When the statement could not be prepared, the reason is in prepareResult() and not in
        // the result of the step.
        detail = sqlite3_errstr(pragma.isValid() ? result : pragma.prepareResult());
        return false;
    }
    value = pragma.columnInt(0);
    return true;
}

} // namespace

const char* RecordingSchema::createStatements()
{
    return kCreate;
}

RecordingSchema::Check RecordingSchema::check(sqlite3* database, std::string& detail)
{
    std::int64_t applicationId = 0;
    // SQLite reads the file at first use rather than on opening, so a file of another format is
    // noticed at this query.
    if (!readPragma(database, "PRAGMA application_id", applicationId, detail))
        return Check::NotARecording; // the header cannot be read: not a database at all
    if (applicationId != kApplicationId) {
        detail = "no KVT application id in the file header";
        return Check::NotARecording;
    }
    std::int64_t version = 0;
    if (!readPragma(database, "PRAGMA user_version", version, detail))
        return Check::Damaged;
    // Tested before the tables are probed: a newer layout may have other columns and would
    // otherwise be reported as damaged.
    if (version > kVersion) {
        detail = "schema version " + std::to_string(version) + ", this KVT reads up to " +
                 std::to_string(kVersion);
        return Check::NewerSchema;
    }
    // SQLite gives 0 for a user version that was never set, while kCreate sets 1.
    if (version < 1) {
        detail = "schema version " + std::to_string(version);
        return Check::Damaged;
    }
    // Preparing compiles a query against the schema without running it, so the cost does not grow
    // with the recording, and damage inside the rows is not noticed here.
    for (const char* probe : kProbes) {
        SqliteStatement statement(database, probe);
        if (!statement.isValid()) {
            detail = sqlite3_errmsg(database);
            return Check::Damaged;
        }
    }
    return Check::Ok;
}

std::string RecordingSchema::describe(Check result, const std::string& path, const std::string& detail)
{
    switch (result) {
    case Check::Ok: return path + " is a KVT recording";
    case Check::NotARecording: return path + " is not a KVT recording (" + detail + ")";
    case Check::NewerSchema: return path + " was recorded by a newer KVT (" + detail + ")";
    case Check::Damaged: return path + " is a damaged KVT recording (" + detail + ")";
    }
    return path;
}
