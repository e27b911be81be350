// The recording writer against real files and real SQLite: what lands in the file, that
// existing files are left alone, and what a killed process or a full disk leaves behind.

#include "recording/RecordingWriter.h"
#include "RecordingTestSupport.h"
#include "recording/RecordFileName.h"
#include "recording/RecordingSchema.h"
#include "tests/support/Eventually.h"
#include "tests/support/ForkedChild.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <thread>

namespace {

namespace fs = std::filesystem;

class ScratchDirectory {
  public:
    ScratchDirectory()
    {
        // The pattern must be a modifiable string, as mkdtemp fills in the X's in place. A
        // directory for each object keeps the tests from finding one another's files.
        std::string pattern = (fs::temp_directory_path() / "kvt-recording-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~ScratchDirectory() { fs::remove_all(path_); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    fs::path path_;
};

SessionFacts sampleFacts()
{
    SessionFacts facts;
    facts.startWallTime = "2026-12-16T10:00:00+0100";
    // The same moment as the wall time, in microseconds: 10:00 at +0100 is 09:00 UTC, or
    // 1797411600 s.
    facts.startUnixUs = 1797411600000000;
    facts.kvtVersion = "1.8.2";
    facts.backend = "Simulation";
    facts.guiDefinitionFile = "KVTGuiDefinition.xml";
    facts.guiDefinitionText = "<GuiDefinition/>";
    return facts;
}

TEST(RecordingWriterTest, recordsValuesColoursAndHistoryFromAnotherThreadWithTheSessionFacts)
{
    ScratchDirectory scratch;
    const std::string path = scratch.file("session.kvtrec");
    RecordingWriter writer;
    ASSERT_TRUE(writer.start(path, sampleFacts())) << writer.failure();
    std::thread channel([&writer] {
        writer.appendValue("RxLev", -1, "42");
        writer.appendValue("NC_RxLev", 3, "-7");
        writer.appendColour("RxLev", -1, RecordingWriter::ColourTarget::Background, 0xFF8000,
                            RecordingWriter::ColourSource::Threshold);
        writer.appendValue("RxLev", -1, "43");
    });
    // The thread is joined before the history row and the stop, so its four rows are sure to have
    // been appended by then.
    channel.join();
    writer.appendHistory(1797411601, "History", "RxLev = 42");
    writer.stop();
    EXPECT_FALSE(writer.hasFailed()) << writer.failure();
    // Three values, one colour and one History row; the session row is not counted.
    EXPECT_EQ(writer.committedRows(), 5);

    RecordingFile file(path);
    ASSERT_TRUE(file.isOpen());
    std::string detail;
    EXPECT_EQ(RecordingSchema::check(file.handle(), detail), RecordingSchema::Check::Ok) << detail;
    EXPECT_EQ(file.rows("SELECT kvt_version, backend, gui_definition_file, gui_definition_text FROM session"),
              std::vector<std::string>{"1.8.2|Simulation|KVTGuiDefinition.xml|<GuiDefinition/>"});
    // An index of -1 gives the bare item name, any index from a list is shown in brackets, as in
    // NC_RxLev[3].
    EXPECT_EQ(file.rows("SELECT full_name, value FROM value_named ORDER BY seq"),
              (std::vector<std::string>{"RxLev|42", "NC_RxLev[3]|-7", "RxLev|43"}));
    // The colour goes in as the number 0xFF8000 and is stored as the lower-case text #ff8000.
    EXPECT_EQ(
        file.rows(
            "SELECT item.full_name, target, rgb, source FROM colour JOIN item ON item.id = colour.item"),
        std::vector<std::string>{"RxLev|background|#ff8000|threshold"});
    EXPECT_EQ(file.rows("SELECT wall_time, kind, text FROM history"),
              std::vector<std::string>{"1797411601|History|RxLev = 42"});
    EXPECT_EQ(file.number("SELECT count(*) FROM value WHERE t_us < 0"), 0);
    // Pairs each value with its successor by number and counts the pairs whose time runs
    // backwards; equal times are allowed.
    EXPECT_EQ(
        file.number("SELECT count(*) FROM value a JOIN value b ON b.seq = a.seq + 1 WHERE b.t_us < a.t_us"),
        0)
        << "times must not go backwards";
    // The existence test comes first because file_size throws for a missing file. An empty -wal
    // file is accepted too.
    EXPECT_FALSE(fs::exists(path + "-wal") && fs::file_size(path + "-wal") > 0)
        << "a closed recording is checkpointed into the one file";
}

// Each update end keeps the number of the last value before it, also when that value was
// committed in an earlier batch; colours and History rows between do not count as values.
TEST(RecordingWriterTest, updateEndsKeepTheLastValueBeforeThemAcrossBatches)
{
    ScratchDirectory scratch;
    const std::string path = scratch.file("cycles.kvtrec");
    RecordingWriter writer;
    ASSERT_TRUE(writer.start(path, sampleFacts()));
    // Waiting for an exact count forces a batch boundary: the rows appended so far are committed
    // before the next one is appended. The count covers all kinds of rows, so the first wait for 6
    // is three update ends, two values and one colour.
    const auto waitForCommit = [&writer](std::int64_t rows) {
        return eventually([&] { return writer.committedRows() == rows; }, std::chrono::milliseconds(5000));
    };
    writer.appendUpdateEnd(); // before any value
    writer.appendValue("RxLev", -1, "42");
    writer.appendValue("LAC", -1, "1a2b");
    writer.appendColour("RxLev", -1, RecordingWriter::ColourTarget::Text, 0xff0000,
                        RecordingWriter::ColourSource::Backend);
    writer.appendUpdateEnd();
    writer.appendUpdateEnd(); // two in a row
    ASSERT_TRUE(waitForCommit(6));
    writer.appendHistory(1797411601, "Note", "between");
    writer.appendUpdateEnd(); // its last value is in the batch before
    ASSERT_TRUE(waitForCommit(8));
    writer.appendValue("RxLev", -1, "43");
    ASSERT_TRUE(waitForCommit(9));
    writer.appendUpdateEnd();
    writer.stop();
    EXPECT_FALSE(writer.hasFailed()) << writer.failure();

    RecordingFile file(path);
    ASSERT_TRUE(file.isOpen());
    // Read as number and last value: the first end has no value before it and keeps 0, the next
    // two follow value 2, the fourth still has 2 although that value was committed a batch
    // earlier, and the fifth follows value 3.
    EXPECT_EQ(file.rows("SELECT seq, last_value FROM update_end ORDER BY seq"),
              (std::vector<std::string>{"1|0", "2|2", "3|2", "4|2", "5|3"}));
    // The join drops the first update end, as no value has number 0, so only ends with a value
    // before them are compared.
    EXPECT_EQ(file.number("SELECT count(*) FROM update_end u JOIN value v ON v.seq = u.last_value "
                          "WHERE u.t_us < v.t_us"),
              0)
        << "an update end is stamped no earlier than the value before it";
    EXPECT_EQ(file.number("SELECT count(*) FROM update_end a JOIN update_end b ON b.seq = a.seq + 1 "
                          "WHERE b.t_us < a.t_us"),
              0);
}

TEST(RecordingWriterTest, commitsBatchesWhileRecordingSoOtherReadersSeeThemWithoutAStop)
{
    ScratchDirectory scratch;
    const std::string path = scratch.file("live.kvtrec");
    RecordingWriter writer;
    ASSERT_TRUE(writer.start(path, sampleFacts()));
    for (int value = 0; value < 1000; ++value)
        writer.appendValue("TA", -1, std::to_string(value));
    // A second, read-only connection sees committed rows only, so reaching 1000 shows that the
    // batches were committed and not just queued.
    RecordingFile reader(path);
    ASSERT_TRUE(reader.isOpen());
    EXPECT_TRUE(eventually([&] { return reader.number("SELECT count(*) FROM value") == 1000; },
                           std::chrono::milliseconds(3000)))
        << "the batch was not committed within a few batch periods";
    // Shows that the rows became visible while recording went on, not because the recording had
    // ended.
    EXPECT_TRUE(writer.isRecording());
}

// The disk side is slowed at the writer's own boundary: a hook, run by the writer thread before
// each batch, holds it until the test lets go, as a disk that does not keep up would.
TEST(RecordingWriterTest, aQueueThatReachesItsBoundEndsTheRecordingAndCommitsEveryRowTakenBefore)
{
    ScratchDirectory scratch;
    const std::string path = scratch.file("slow.kvtrec");
    // The hook refers to these three by reference from the writer thread, so they are declared
    // before the writer and outlive it.
    std::mutex diskMutex;
    std::condition_variable diskSignal;
    bool diskFree = false;
    RecordingWriter writer;
    writer.setQueueLimitBytes(64 * 1024);
    // While diskFree is false the writer thread is held here and takes nothing to the disk, so the
    // queue can only grow until it reaches the 64 KiB set above.
    writer.setBeforeBatchWrite([&] {
        std::unique_lock lock(diskMutex);
        diskSignal.wait(lock, [&] { return diskFree; });
    });
    ASSERT_TRUE(writer.start(path, sampleFacts()));

    int taken = 0;
    while (taken < 100000 && !writer.hasFailed()) {
        writer.appendValue("TA", -1, std::to_string(taken));
        // The append that runs into the bound ends the recording and its row is not taken, so the
        // state is checked again before counting. The limit of 100000 in the loop keeps the test
        // finite if the bound does not work.
        if (!writer.hasFailed())
            ++taken;
    }
    ASSERT_TRUE(writer.hasFailed()) << "the queue grew past its bound";
    EXPECT_FALSE(writer.isRecording());
    EXPECT_NE(writer.failure().find("the disk does not keep up"), std::string::npos) << writer.failure();
    EXPECT_GT(taken, 100);
    writer.appendValue("TA", -1, "after the end");
    {
        // The flag changes under the mutex so that the waiting hook cannot miss it. This must come
        // before stop, which would otherwise wait for a writer thread that is still held.
        std::lock_guard lock(diskMutex);
        diskFree = true;
    }
    diskSignal.notify_all();
    writer.stop();

    EXPECT_EQ(writer.committedRows(), taken);
    RecordingFile file(path);
    ASSERT_TRUE(file.isOpen());
    // Count, smallest and largest value together show that the rows taken are there from the first
    // to the last: with 500 taken, the row reads "500|0|499".
    EXPECT_EQ(
        file.rows("SELECT count(*), min(CAST(value AS INTEGER)), max(CAST(value AS INTEGER)) FROM value"),
        std::vector<std::string>{"" + std::to_string(taken) + "|0|" + std::to_string(taken - 1)});
    EXPECT_EQ(file.number("SELECT count(*) FROM value WHERE value = 'after the end'"), 0);
}

TEST(RecordingWriterTest, neverOpensAnExistingFile)
{
    ScratchDirectory scratch;
    const std::string path = scratch.file("taken.kvtrec");
    // The unnamed stream is destroyed at the end of the statement, so the text is in the file
    // before the writer is started on it.
    std::ofstream(path) << "precious";
    RecordingWriter writer;
    EXPECT_FALSE(writer.start(path, sampleFacts()));
    EXPECT_FALSE(writer.isRecording());
    EXPECT_NE(writer.failure().find("File exists"), std::string::npos) << writer.failure();
    std::ifstream kept(path);
    std::string content;
    std::getline(kept, content);
    EXPECT_EQ(content, "precious");
}

TEST(RecordFileNameTest, fillsDateAndTimeFieldsAndPicksAFreeName)
{
    std::tm when{};
    // tm counts years from 1900 and months from 0, so 126 and 11 mean December 2026.
    when.tm_year = 126;
    when.tm_mon = 11;
    when.tm_mday = 16;
    when.tm_hour = 9;
    when.tm_min = 5;
    when.tm_sec = 7;
    EXPECT_EQ(RecordFileName::expand("drive-%Y%m%d-%H%M%S.kvtrec", when), "drive-20261216-090507.kvtrec");
    EXPECT_EQ(RecordFileName::expand("plain", when), "plain");
    EXPECT_EQ(RecordFileName::expand("", when), "");

    ScratchDirectory scratch;
    const std::string path = scratch.file("run.kvtrec");
    EXPECT_EQ(RecordFileName::firstFree(path), path);
    std::ofstream(path) << "x";
    std::ofstream(scratch.file("run-2.kvtrec")) << "x";
    // The number goes in front of the extension and counting starts at 2; run and run-2 are taken,
    // which leaves run-3. A name without an extension gets the number at its end.
    EXPECT_EQ(RecordFileName::firstFree(path), scratch.file("run-3.kvtrec"));
    const std::string bare = scratch.file("noextension");
    std::ofstream(bare) << "x";
    EXPECT_EQ(RecordFileName::firstFree(bare), bare + "-2");
}

// The child records a counting sequence and reports how many rows are committed; the test
// kills it with SIGKILL and expects every committed row, as an unbroken prefix, in a file that
// still passes SQLite's integrity check.
TEST(RecordingWriterTest, aKilledRecorderLeavesEveryCommittedBatchInAnIntactFile)
{
    ScratchDirectory scratch;
    const std::string path = scratch.file("killed.kvtrec");
    auto child = ForkedChild::start([&path](ForkedChild& self) {
        RecordingWriter writer;
        if (!writer.start(path, sampleFacts()))
            return 2;
        std::int64_t reported = 0;
        // Runs without an end, as the parent's kill is the intended way out. The 1 ms pause after
        // every 100 values slows the child down, so that the rows spread over several batches.
        for (int value = 0;; ++value) {
            writer.appendValue("Counter", -1, std::to_string(value));
            if (value % 100 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Reports only when the count has changed. The number sent is already committed, so
            // the parent may rely on at least that many rows.
            if (writer.committedRows() != reported) {
                reported = writer.committedRows();
                self.report(static_cast<int>(reported));
            }
        }
    });
    ASSERT_NE(child, nullptr);
    int committed = 0;
    // A generous bound: under the sanitizers on a busy machine a batch can take seconds.
    while (committed < 20000)
        ASSERT_TRUE(child->next(committed, 60000)) << "the recorder stopped reporting";
    kill(child->pid(), SIGKILL);
    EXPECT_EQ(child->finish(), "signal 9");

    RecordingFile file(path);
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(file.rows("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    const std::int64_t rows = file.number("SELECT count(*) FROM value");
    // At least, not equal: another batch may have been committed between the last report read and
    // the kill.
    EXPECT_GE(rows, committed);
    // Numbers start at 1 and values at 0, so number 1 must hold 0, number 2 must hold 1, and so
    // on. A lost row would put the following ones out of step.
    EXPECT_EQ(file.number("SELECT count(*) FROM value WHERE CAST(value AS INTEGER) <> seq - 1"), 0)
        << "the rows in the file must be the first ones appended, none missing";
}

// A small tmpfs of the child's own fills up for real: writes fail with ENOSPC. Mounting it
// needs a mount namespace (as root, or inside a user namespace where the kernel allows one);
// where neither is allowed the child limits its file size instead (RLIMIT_FSIZE, writes fail
// with EFBIG), and only the stop and what is kept are checked, not the wording.
bool mountSmallTmpfs(const std::string& directory)
{
    // Changes the namespaces of the calling process, so it is meant to be called in the forked
    // child. The plain mount namespace is tried first and works for root; the user namespace is
    // the way for an ordinary user.
    if (unshare(CLONE_NEWNS) != 0) {
        // The ids are read before unshare, because in a new user namespace without mappings getuid
        // and getgid return the overflow id.
        const uid_t user = getuid();
        const gid_t group = getgid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        // An unprivileged process must deny setgroups before the kernel accepts its gid_map. Each
        // unnamed stream is closed at the end of its statement, so the three writes happen in this
        // order. The maps make the user root inside the namespace, which the mount needs.
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << user << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << group << " 1";
    }
    // The mounts are made private first, so that the tmpfs does not spread back to the namespace
    // the child came from.
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("tmpfs", directory.c_str(), "tmpfs", 0, "size=1m") == 0;
}

enum FillMode { kTmpfs = 1, kFileSizeLimit = 2 };

TEST(RecordingWriterTest, aFullDiskStopsTheRecordingWithAMessageAndKeepsWhatWasCommitted)
{
    ScratchDirectory scratch;
    const std::string mountPoint = scratch.file("small");
    fs::create_directory(mountPoint);
    const std::string path = mountPoint + "/full.kvtrec";
    // Lies outside the mount point, since the parent cannot see into a tmpfs mounted in the
    // child's own namespace.
    const std::string copy = scratch.file("copy.kvtrec");
    auto child = ForkedChild::start([&](ForkedChild& self) {
        FillMode mode = kTmpfs;
        if (!mountSmallTmpfs(mountPoint)) {
            mode = kFileSizeLimit;
            // By default SIGXFSZ ends the process at the size limit. Ignored, it lets the write
            // fail with EFBIG, which is what the writer has to handle.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{1024 * 1024, 1024 * 1024};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return 3;
        }
        // The reports go out in the order mode, committed rows, message found; the parent reads
        // them in this same order.
        self.report(mode);
        RecordingWriter writer;
        if (!writer.start(path, sampleFacts()))
            return 2;
        const std::string text(200, 'x');
        // Normally ends when the writer gives up on the full disk. The count bounds the loop, and
        // the child then returns 1 because no failure was seen.
        for (int value = 0; writer.isRecording() && value < 1000000; ++value) {
            writer.appendValue("Filler", -1, std::to_string(value) + text);
            // About 100 kB a batch: several batches fit before the space runs out.
            if (value % 2 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Stopped before the count is read, so that the number reported is final and can be
        // compared for equality.
        writer.stop();
        std::fprintf(stderr, "recording ended: %s\n", writer.failure().c_str());
        self.report(static_cast<int>(writer.committedRows()));
        self.report(writer.failure().find("the disk is full") != std::string::npos ? 1 : 0);
        // The tmpfs goes with the child: the test reads a copy.
        std::error_code ignored;
        fs::copy_file(path, copy, ignored);
        // Committed rows may still be in the -wal file, which SQLite looks for beside the database
        // under the same name, so both are copied. A -wal file that does not exist is no error
        // here; a missing main file shows when the parent opens the copy.
        fs::copy_file(path + "-wal", copy + "-wal", ignored);
        // Here the failure is the wanted outcome: exit code 0 means that the recording ended with
        // one.
        return writer.hasFailed() ? 0 : 1;
    });
    ASSERT_NE(child, nullptr);
    int mode = 0;
    int committed = -1;
    int saysDiskFull = 0;
    ASSERT_TRUE(child->next(mode));
    ASSERT_TRUE(child->next(committed, 30000));
    ASSERT_TRUE(child->next(saysDiskFull));
    EXPECT_EQ(child->finish(30000), "exit 0") << "the recording did not stop";
    EXPECT_GT(committed, 0);
    // Under the file size limit the error is EFBIG and not ENOSPC, so the wording is checked for
    // the tmpfs only.
    if (mode == kTmpfs) {
        EXPECT_EQ(saysDiskFull, 1) << "the message must say that the disk is full";
    }

    RecordingFile file(copy);
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(file.rows("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    // Exactly the reported number: fewer rows would mean that committed ones were lost, more that
    // the writer had left some out of its count.
    EXPECT_EQ(file.number("SELECT count(*) FROM value"), committed);
}

} // namespace
