#pragma once

#include "recording/SessionFacts.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

struct sqlite3;
class SqliteStatement;

// Records a session into one SQLite file: value deliveries, colour changes, History rows and
// the ends of the source's updates, each stamped with the microseconds since the recording
// started.
//
// The appending threads never touch the disk: append*() only add a row to an in-memory queue
// under a lock held for that push alone (the texts go into one buffer of the queue, so that an
// append allocates nothing once the buffers have grown). A writer thread swaps the queue for
// an empty one every kBatchPeriodMs and writes it in one transaction with prepared statements
// (WAL mode), so a process killed at any moment leaves a file holding every batch committed
// before.
//
// A write that fails (the disk is full, an I/O error) rolls back that batch, ends the
// recording and keeps what earlier batches committed; failure() then says why. The queue is
// bounded (queueLimitBytes): when the disk does not keep up and the bound is reached, the
// recording ends the same way, rather than growing without end or dropping rows unseen: the
// rows queued up to then are still committed, nothing after them is taken.
//
// Threads: start(), stop() and the destructor on one controlling thread (the GUI thread);
// append*() from any thread; the queries from any thread (atomics and the failure lock).
class RecordingWriter {
  public:
    static constexpr int kBatchPeriodMs = 250;
    // Bytes the queue may hold (rows and their texts) before the recording ends as failed.
    static constexpr std::size_t kDefaultQueueLimitBytes = std::size_t{64} << 20;

    enum class ColourTarget { Text, Background };
    // Who gave the colour: a backend through the channel, or a threshold of the item.
    enum class ColourSource { Backend, Threshold };

    RecordingWriter();
    ~RecordingWriter();
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    // Before start(). The bound of the queue in bytes (at most 4 GiB: texts are found by
    // 32-bit offsets).
    void setQueueLimitBytes(std::size_t bytes)
    {
        queueLimitBytes_ = std::min<std::size_t>(bytes, UINT32_MAX);
    }
    // Before start(). Called on the writer thread before each batch is written: lets a test
    // stand for a slow disk.
    void setBeforeBatchWrite(std::function<void()> hook) { beforeBatchWrite_ = std::move(hook); }

    // Creates the file (an existing file is never opened or overwritten), writes the schema and
    // the session row, and starts the writer thread. False with failure() set when it cannot.
    bool start(const std::string& path, const SessionFacts& facts);
    // Commits everything appended so far, closes the file and ends the thread.
    void stop();

    void appendValue(std::string_view itemId, int index, std::string_view text);
    // rgb: red in bits 16 to 23, green in 8 to 15, blue in 0 to 7.
    void appendColour(std::string_view itemId, int index, ColourTarget target, std::uint32_t rgb,
                      ColourSource source);
    void appendHistory(std::time_t wallTime, std::string_view kind, std::string_view text);
    // The source ended an update. Its row keeps the number of the last value appended before
    // it (0 when none), so a replay ends the update in the same place among the values.
    void appendUpdateEnd();

    // Between a successful start() and stop() or a failure.
    bool isRecording() const { return recording_.load(); }
    bool hasFailed() const { return failed_.load(); }
    std::string failure() const;
    const std::string& path() const { return path_; }
    // Rows committed to the file so far (values, colours, History rows and update ends).
    std::int64_t committedRows() const { return committedRows_.load(); }
    // Microseconds since start().
    std::int64_t elapsedUs() const;

  private:
    enum class Kind : std::uint8_t { Value, Colour, History, UpdateEnd };
    // A queued row; its texts are in the queue's text buffer.
    struct Row {
        Kind kind;
        bool fromThreshold; // colours only
        std::int32_t index; // item index; unused for History and update ends
        std::int64_t timeUs;
        std::int64_t number; // colour rgb, or History wall time
        std::uint32_t nameOffset;
        std::uint32_t nameLength; // item identifier, or History kind
        std::uint32_t textOffset;
        std::uint32_t textLength; // value text, or History text
    };
    struct Queue {
        std::vector<Row> rows;
        std::string texts;
        std::size_t bytes() const { return rows.size() * sizeof(Row) + texts.size(); }
        void clear()
        {
            rows.clear();
            texts.clear();
        }
    };
    struct Statements;

    bool createFile(const std::string& path);
    bool writeSchemaAndFacts(const SessionFacts& facts);
    void run();
    bool writeBatch(Statements& statements, const Queue& batch);
    // SQLITE_DONE, or the error of the failed step.
    int writeRow(Statements& statements, const Row& row, const std::string& texts);
    int itemKey(Statements& statements, std::string_view itemId, int index, std::int64_t& key);
    void append(Kind kind, bool fromThreshold, std::int32_t index, std::int64_t number, std::string_view name,
                std::string_view text);
    // code: the SQLite result; systemError: the errno behind it, -1 to ask the connection.
    void fail(const std::string& what, int code, int systemError = -1);
    bool execute(const char* sql);

    std::string path_;
    sqlite3* database_ = nullptr; // writer thread while it runs; the controlling thread otherwise
    std::chrono::steady_clock::time_point startTime_;
    // Item identifier and index (as four bytes) -> item.id; writer thread.
    std::unordered_map<std::string, std::int64_t> itemKeys_;
    std::string itemKeyScratch_; // writer thread
    // value.seq of the last value row inserted, for the update ends after it; writer thread.
    std::int64_t lastValueSeq_ = 0;
    std::thread thread_;

    std::mutex queueMutex_; // guards queue_, stopRequested_ and overflowed_
    std::condition_variable queueSignal_;
    Queue queue_;
    bool stopRequested_ = false;
    bool overflowed_ = false;
    std::size_t queueLimitBytes_ = kDefaultQueueLimitBytes;
    std::function<void()> beforeBatchWrite_;

    mutable std::mutex failureMutex_; // guards failure_
    std::string failure_;
    std::atomic<bool> recording_{false};
    std::atomic<bool> failed_{false};
    std::atomic<std::int64_t> committedRows_{0};
};
