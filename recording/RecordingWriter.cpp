/*
 * Takes session events from several threads and writes them to an SQLite file on one writer
 * thread. start() creates the file, the schema and the session row, then hands the connection to
 * run(). The append methods all end in append(), which stamps a row and queues it; run() swaps the
 * queue out and passes it to writeBatch(), which sends each row through writeRow() inside one
 * transaction. Errors meet in fail(), which stores the reason and clears recording_, so that later
 * appends return at once. stop() has the remaining rows written and waits for the thread.
 */
#include "recording/RecordingWriter.h"

#include "recording/RecordingSchema.h"
#include "recording/SqliteStatement.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A negative index marks an item without one: ("speed", 3) gives "speed[3]", ("speed", -1) gives
// "speed".
std::string fullName(std::string_view itemId, int index)
{
    std::string name(itemId);
    return index >= 0 ? name + "[" + std::to_string(index) + "]" : name;
}

// The mask keeps the number to six hex digits, so that "#", the digits and the closing zero just
// fill the eight bytes: 255 becomes "#0000ff".
std::string rgbText(std::int64_t rgb)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(rgb & 0xFFFFFF));
    return text;
}

} // namespace

// Prepared once per recording and reused for each row. The inserts leave seq and id out, so SQLite
// assigns them. The object has to be gone before the connection is closed, because sqlite3_close
// refuses while prepared statements remain.
struct RecordingWriter::Statements {
    explicit Statements(sqlite3* database)
        : begin(database, "BEGIN"), commit(database, "COMMIT"),
          insertValue(database, "INSERT INTO value (t_us, item, value) VALUES (?, ?, ?)"),
          insertColour(database,
                       "INSERT INTO colour (t_us, item, target, rgb, source) VALUES (?, ?, ?, ?, ?)"),
          insertHistory(database, "INSERT INTO history (t_us, wall_time, kind, text) VALUES (?, ?, ?, ?)"),
          insertItem(database, "INSERT INTO item (item_id, item_index, full_name) VALUES (?, ?, ?)"),
          insertUpdateEnd(database, "INSERT INTO update_end (t_us, last_value) VALUES (?, ?)")
    {
    }
    SqliteStatement begin;
    SqliteStatement commit;
    SqliteStatement insertValue;
    SqliteStatement insertColour;
    SqliteStatement insertHistory;
    SqliteStatement insertItem;
    SqliteStatement insertUpdateEnd;
};

RecordingWriter::RecordingWriter() = default;

RecordingWriter::~RecordingWriter()
{
    stop();
}

bool RecordingWriter::start(const std::string& path, const SessionFacts& facts)
{
    if (recording_.load())
        return false;
    // Assigning a new thread to one that is still joinable would terminate the program, so the old
    // one is joined first.
    if (thread_.joinable())
        thread_.join(); // a writer thread that ended on a failure
    path_ = path;
    failed_.store(false);
    {
        std::lock_guard lock(failureMutex_);
        failure_.clear();
    }
    if (!createFile(path))
        return false;
    if (!writeSchemaAndFacts(facts)) {
        sqlite3_close(database_);
        database_ = nullptr;
        // The file is ours (created just now): nothing of use is in it.
        std::remove(path.c_str());
        // In WAL mode SQLite keeps its log and shared index beside the database under these names.
        std::remove((path + "-wal").c_str());
        std::remove((path + "-shm").c_str());
        return false;
    }
    // Item ids and value numbers belong to one database; those of an earlier recording would point
    // to wrong rows in the new file.
    itemKeys_.clear();
    lastValueSeq_ = 0;
    committedRows_.store(0);
    startTime_ = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(queueMutex_);
        // Rows may be left over from a recording that ended on a failed write.
        queue_.clear();
        stopRequested_ = false;
        overflowed_ = false;
    }
    // Set before the thread starts: the other way round, a writer that fails at once could have
    // its false overwritten with true.
    recording_.store(true);
    thread_ = std::thread([this] { run(); });
    return true;
}

bool RecordingWriter::createFile(const std::string& path)
{
    // O_EXCL: an existing file is left alone, also one that appears between check and create.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        const int error = errno;
        fail("cannot create the file: " + std::string(std::strerror(error)), 0);
        return false;
    }
    ::close(descriptor);
    // SQLite's own locking is left out, which requires that two threads never use the connection
    // at the same time. start() uses it until the writer thread exists, and that thread alone does
    // so until it closes it.
    if (sqlite3_open_v2(path.c_str(), &database_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        fail("cannot open the file", sqlite3_errcode(database_));
        // A failed open usually still yields a connection that has to be closed; closing a null
        // one does nothing.
        sqlite3_close(database_);
        database_ = nullptr;
        std::remove(path.c_str());
        return false;
    }
    return true;
}

bool RecordingWriter::writeSchemaAndFacts(const SessionFacts& facts)
{
    // WAL with synchronous NORMAL: a commit is one append to the log, and a killed process
    // loses nothing committed (only the operating system failing could).
    // A large page cache keeps the value index's pages in memory over a long drive.
    if (!execute("PRAGMA journal_mode = WAL") || !execute("PRAGMA synchronous = NORMAL") ||
        !execute("PRAGMA cache_size = -65536") || !execute("BEGIN") ||
        !execute(RecordingSchema::createStatements()))
        return false;
    // There is no column list, so the eight values must follow the column order of the session
    // table in kCreate. A failure here leaves the transaction open; start() then closes the
    // connection and removes the file.
    SqliteStatement insert(database_, "INSERT INTO session VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, facts.startWallTime);
    insert.bind(2, facts.startUnixUs);
    insert.bind(3, facts.kvtVersion);
    insert.bind(4, facts.backend);
    insert.bind(5, facts.interface);
    insert.bind(6, facts.port);
    insert.bind(7, facts.guiDefinitionFile);
    insert.bind(8, facts.guiDefinitionText);
    const int result = insert.step();
    if (result != SQLITE_DONE) {
        fail("cannot write the session facts", result);
        return false;
    }
    return execute("COMMIT");
}

bool RecordingWriter::execute(const char* sql)
{
    char* message = nullptr;
    const int result = sqlite3_exec(database_, sql, nullptr, nullptr, &message);
    // SQLite allocates the message, so it is freed here; fail() takes its text from the result
    // code instead.
    sqlite3_free(message);
    if (result != SQLITE_OK) {
        fail("cannot write the recording", result);
        return false;
    }
    return true;
}

void RecordingWriter::stop()
{
    {
        std::lock_guard lock(queueMutex_);
        // Changed under the lock, so that the writer cannot test the flag, miss the signal and
        // then sleep out its whole period. Rows queued before this point are still written, later
        // ones are turned away.
        stopRequested_ = true;
    }
    queueSignal_.notify_one();
    if (thread_.joinable())
        thread_.join();
    recording_.store(false);
}

void RecordingWriter::appendValue(std::string_view itemId, int index, std::string_view text)
{
    append(Kind::Value, false, index, 0, itemId, text);
}

void RecordingWriter::appendColour(std::string_view itemId, int index, ColourTarget target, std::uint32_t rgb,
                                   ColourSource source)
{
    // The target travels as the row's text, in the words that the CHECK on the colour table
    // accepts.
    append(Kind::Colour, source == ColourSource::Threshold, index, static_cast<std::int64_t>(rgb), itemId,
           target == ColourTarget::Background ? "background" : "text");
}

void RecordingWriter::appendHistory(std::time_t wallTime, std::string_view kind, std::string_view text)
{
    append(Kind::History, false, 0, static_cast<std::int64_t>(wallTime), kind, text);
}

void RecordingWriter::appendUpdateEnd()
{
    // The number of the preceding value is not known yet, as SQLite assigns it on insertion;
    // writeRow() fills it in.
    append(Kind::UpdateEnd, false, 0, 0, {}, {});
}

void RecordingWriter::append(Kind kind, bool fromThreshold, std::int32_t index, std::int64_t number,
                             std::string_view name, std::string_view text)
{
    // A quick way out without the lock. A row that still slips in after a failed write stays in
    // the queue until the next start() clears it.
    if (!recording_.load(std::memory_order_relaxed))
        return;
    std::unique_lock lock(queueMutex_);
    if (stopRequested_ || overflowed_)
        return;
    // Stamped under the lock, so that times never go back along the queue's order.
    const std::int64_t timeUs = elapsedUs();
    // The new row is counted before it is added, so the queue never exceeds the limit. This also
    // keeps the offsets below within 32 bits.
    if (queue_.bytes() + sizeof(Row) + name.size() + text.size() > queueLimitBytes_) {
        overflowed_ = true;
        // Released first, so that the other appending threads do not wait while the failure is
        // recorded.
        lock.unlock();
        // No errno to ask for: the connection belongs to the writer thread.
        fail("the disk does not keep up with the deliveries", 0, 0);
        queueSignal_.notify_one();
        return;
    }
    // With 10 bytes in the buffer, name "speed" and text "42" get the offsets 10 and 15, and the
    // buffer grows to 17. Offsets stay valid when the buffer moves, which pointers would not.
    const auto offset = static_cast<std::uint32_t>(queue_.texts.size());
    queue_.texts.append(name).append(text);
    queue_.rows.push_back(
        Row{kind, fromThreshold, index, timeUs, number, offset, static_cast<std::uint32_t>(name.size()),
            offset + static_cast<std::uint32_t>(name.size()), static_cast<std::uint32_t>(text.size())});
}

std::int64_t RecordingWriter::elapsedUs() const
{
    // The steady clock does not jump when the system time is set.
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 startTime_)
        .count();
}

std::string RecordingWriter::failure() const
{
    std::lock_guard lock(failureMutex_);
    return failure_;
}

void RecordingWriter::run()
{
    Queue batch;
    {
        // The inner block ends the life of the statements before the connection is closed below.
        Statements statements(database_);
        bool stopping = false;
        while (!stopping) {
            {
                std::unique_lock lock(queueMutex_);
                // append() signals only on overflow, so normally the wait runs its full period and
                // gathers a batch.
                queueSignal_.wait_for(lock, std::chrono::milliseconds(kBatchPeriodMs),
                                      [this] { return stopRequested_ || overflowed_; });
                // After an overflow the rows queued up to it are written, then the thread ends.
                stopping = stopRequested_ || overflowed_;
                // The flags are read under the same lock as the swap: once one is set no row can
                // be added, so the last batch is complete.
                std::swap(batch, queue_);
            }
            if (beforeBatchWrite_)
                beforeBatchWrite_();
            if (!batch.rows.empty() && !writeBatch(statements, batch))
                break;
            batch.clear(); // keeps its capacity for the next swap
        }
    }
    // Moves the log into the main file and empties it. After a failure, an overflow included, this
    // step is left out.
    if (!failed_.load())
        execute("PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_close(database_);
    database_ = nullptr;
    recording_.store(false);
}

bool RecordingWriter::writeBatch(Statements& statements, const Queue& batch)
{
    int result = statements.begin.step();
    // A statement has to be reset before it can run again, hence also after a failed step.
    statements.begin.reset();
    if (result != SQLITE_DONE) {
        fail("cannot start a transaction", result);
        return false;
    }
    for (const Row& row : batch.rows) {
        result = writeRow(statements, row, batch.texts);
        if (result != SQLITE_DONE)
            break;
    }
    if (result == SQLITE_DONE) {
        result = statements.commit.step();
        statements.commit.reset();
    }
    if (result != SQLITE_DONE) {
        // The batch is lost; every batch committed before stays in the file.
        const int systemError = sqlite3_system_errno(database_);
        // SQLite rolls back by itself on some errors; autocommit is then on again and a ROLLBACK
        // would find no transaction.
        if (!sqlite3_get_autocommit(database_))
            sqlite3_exec(database_, "ROLLBACK", nullptr, nullptr, nullptr);
        fail("cannot write to the file", result, systemError);
        return false;
    }
    // Counted only after the commit. Rows added to the item table on the way are not included.
    committedRows_.fetch_add(static_cast<std::int64_t>(batch.rows.size()));
    return true;
}

int RecordingWriter::writeRow(Statements& statements, const Row& row, const std::string& texts)
{
    const std::string_view name(texts.data() + row.nameOffset, row.nameLength);
    const std::string_view text(texts.data() + row.textOffset, row.textLength);
    SqliteStatement* insert = nullptr;
    if (row.kind == Kind::UpdateEnd) {
        insert = &statements.insertUpdateEnd;
        insert->bind(1, row.timeUs);
        // Rows are written in queue order, so this is the value queued last before the update
        // ended: after values 1 and 2 it is 2, before any value 0.
        insert->bind(2, lastValueSeq_);
    } else if (row.kind == Kind::History) {
        insert = &statements.insertHistory;
        insert->bind(1, row.timeUs);
        insert->bind(2, row.number);
        insert->bindStatic(3, name);
        insert->bindStatic(4, text);
    } else {
        std::int64_t item = 0;
        // Comes first because the row refers to the item's id, and a new item has no id until it
        // is inserted.
        if (const int result = itemKey(statements, name, row.index, item); result != SQLITE_DONE)
            return result;
        insert = row.kind == Kind::Value ? &statements.insertValue : &statements.insertColour;
        insert->bind(1, row.timeUs);
        insert->bind(2, item);
        insert->bindStatic(3, text);
        if (row.kind == Kind::Colour) {
            insert->bind(4, rgbText(row.number));
            insert->bindStatic(5, std::string_view(row.fromThreshold ? "threshold" : "backend"));
        }
    }
    const int result = insert->step();
    insert->reset();
    // A failed batch ends the recording, so a number kept from a rolled-back row is never used.
    if (result == SQLITE_DONE && row.kind == Kind::Value)
        lastValueSeq_ = sqlite3_last_insert_rowid(database_);
    return result;
}

int RecordingWriter::itemKey(Statements& statements, std::string_view itemId, int index, std::int64_t& key)
{
    // The index takes a fixed number of bytes at the end, so two items cannot share a key. Written
    // as digits, ("a1", 2) and ("a", 12) would both give "a12".
    itemKeyScratch_.assign(itemId);
    itemKeyScratch_.append(reinterpret_cast<const char*>(&index), sizeof index);
    const auto found = itemKeys_.find(itemKeyScratch_);
    if (found != itemKeys_.end()) {
        key = found->second;
        return SQLITE_DONE;
    }
    statements.insertItem.bind(1, itemId);
    statements.insertItem.bind(2, static_cast<std::int64_t>(index));
    statements.insertItem.bind(3, fullName(itemId, index));
    const int result = statements.insertItem.step();
    statements.insertItem.reset();
    if (result != SQLITE_DONE)
        return result;
    // Read straight after the insert, as SQLite keeps only the rowid of the connection's latest
    // one. An item enters the map only once its row exists.
    key = sqlite3_last_insert_rowid(database_);
    itemKeys_.emplace(itemKeyScratch_, key);
    return SQLITE_DONE;
}

// A later call replaces the reason, for instance when writing the remaining rows fails after an
// overflow.
void RecordingWriter::fail(const std::string& what, int code, int systemError)
{
    std::string reason = what;
    if (systemError < 0)
        systemError = database_ != nullptr ? sqlite3_system_errno(database_) : 0;
    // A file size limit shows as an I/O error with EFBIG; to the user it is the same as a full disk.
    if (code == SQLITE_FULL || systemError == ENOSPC || systemError == EFBIG || systemError == EDQUOT)
        reason += ": the disk is full";
    else if (code != 0)
        reason += std::string(": ") + sqlite3_errstr(code);
    {
        std::lock_guard lock(failureMutex_);
        failure_ = reason;
    }
    // Set after the text is stored, so that a thread which sees hasFailed() become true finds the
    // reason in failure().
    failed_.store(true);
    recording_.store(false);
}
