// The real KVT recording a simulated drive unattended (offscreen, "RecordFile" set), ended the
// way a session manager ends it (SIGTERM) and the way a crash ends it (SIGKILL).

#include "recording/RecordingSchema.h"
#include "recording/SqliteStatement.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <string>

namespace {

class Recording {
  public:
    explicit Recording(const QString& path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &database_, SQLITE_OPEN_READONLY, nullptr) !=
            SQLITE_OK) {
            sqlite3_close(database_);
            database_ = nullptr;
        }
    }
    ~Recording() { sqlite3_close(database_); }
    std::int64_t number(const char* sql) const
    {
        SqliteStatement statement(database_, sql);
        return statement.step() == SQLITE_ROW ? statement.columnInt(0) : -1;
    }
    std::string text(const char* sql) const
    {
        SqliteStatement statement(database_, sql);
        return statement.step() == SQLITE_ROW ? statement.columnText(0) : std::string("<none>");
    }
    sqlite3* handle() const { return database_; }

  private:
    sqlite3* database_ = nullptr;
};

class RecordingKvt : public testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(work_.isValid());
        const QDir examples(QStringLiteral(KVT_SOURCE_DIR "/examples"));
        for (const QString& name : examples.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(examples.filePath(name), work_.filePath(name)));
        QFile settings(work_.filePath("KVT.ini"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write("<KVTSettings><ProcessModel>SingleProcess</ProcessModel>"
                       "<BackendModel>Simulation</BackendModel><SimulationInterval>20</SimulationInterval>"
                       "<RecordFile>drive.kvtrec</RecordFile></KVTSettings>\n");
    }

    // Starts KVT and waits until its recording holds at least `values` committed values;
    // the number it saw then.
    std::int64_t startAndRecord(std::int64_t values)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_CONFIG_HOME", work_.filePath("config"));
        kvt_.setProcessEnvironment(environment);
        kvt_.setWorkingDirectory(work_.path());
        kvt_.setProcessChannelMode(QProcess::ForwardedChannels);
        kvt_.start(QStringLiteral(KVT_BINARY_DIR "/app/KVT"), {});
        if (!kvt_.waitForStarted(5000))
            return -1;
        QDeadlineTimer deadline(20000);
        std::int64_t seen = 0;
        while (!deadline.hasExpired() && kvt_.state() == QProcess::Running) {
            if (QFile::exists(recordingPath()))
                seen = Recording(recordingPath()).number("SELECT count(*) FROM value");
            if (seen >= values)
                return seen;
            QThread::msleep(100);
        }
        return seen;
    }

    QString recordingPath() const { return work_.filePath("drive.kvtrec"); }

    QTemporaryDir work_;
    QProcess kvt_;
};

TEST_F(RecordingKvt, sigtermEndsTheRecordingWithEverythingCommittedAndConsistentWithTheHistory)
{
    const std::int64_t seen = startAndRecord(500);
    ASSERT_GE(seen, 500) << "KVT recorded too little";
    // Five ticks of 20 ms after the count was read, so that values delivered since then exist
    // however the reading fell against the ticks (the close must commit those not yet in a batch).
    QThread::msleep(100);
    kvt_.terminate();
    ASSERT_TRUE(kvt_.waitForFinished(10000));
    EXPECT_EQ(kvt_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kvt_.exitCode(), 0);

    // A closed recording is one file: the log was checkpointed and removed.
    EXPECT_FALSE(QFile::exists(recordingPath() + "-wal") && QFile(recordingPath() + "-wal").size() > 0);
    Recording file(recordingPath());
    std::string detail;
    ASSERT_EQ(RecordingSchema::check(file.handle(), detail), RecordingSchema::Check::Ok) << detail;
    EXPECT_GT(file.number("SELECT count(*) FROM value"), seen);
    EXPECT_EQ(file.text("SELECT backend || '|' || kvt_version || '|' || gui_definition_file FROM session"),
              "Simulation|1.8.2|KVTGuiDefinition.xml");
    // Every value the History logged for ARFCN (it records history) was recorded as delivered
    // before the row arrived.
    EXPECT_GT(file.number("SELECT count(*) FROM history WHERE kind = 'History' AND text LIKE 'ARFCN = %'"),
              0);
    EXPECT_EQ(
        file.number("SELECT count(*) FROM history h WHERE h.kind = 'History' AND h.text LIKE 'ARFCN = %' "
                    "AND NOT EXISTS (SELECT 1 FROM value_named v WHERE v.full_name = 'ARFCN' "
                    "AND 'ARFCN = ' || v.value = h.text AND v.t_us <= h.t_us)"),
        0);
}

TEST_F(RecordingKvt, sigkillLeavesAFileThatOpensWithEveryCommittedValue)
{
    const std::int64_t seen = startAndRecord(500);
    ASSERT_GE(seen, 500) << "KVT recorded too little";
    ::kill(static_cast<pid_t>(kvt_.processId()), SIGKILL);
    ASSERT_TRUE(kvt_.waitForFinished(5000));
    EXPECT_EQ(kvt_.exitStatus(), QProcess::CrashExit);

    Recording file(recordingPath());
    std::string detail;
    ASSERT_EQ(RecordingSchema::check(file.handle(), detail), RecordingSchema::Check::Ok) << detail;
    EXPECT_EQ(file.text("PRAGMA integrity_check"), "ok");
    EXPECT_GE(file.number("SELECT count(*) FROM value"), seen);
}

} // namespace
