// File > Open Recording... starts a second, detached KVT that replays the file in the same
// working directory; File > Export Recording... writes the chosen form or says what failed.

#include "AppTestSupport.h"
#include "TimedRecording.h"

#include "app/RecordingFileActions.h"

#include <QFileInfo>
#include <QThread>

#include <csignal>

namespace {

// Runs a replay launch and the exports against real files and checks what they leave behind. The
// launch returns only a pid, so the first test follows the detached process through Linux's /proc:
// its working directory, arguments, environment and state. The second compares whole exported
// files byte for byte. Both take their input from writeTimedRecording, whose times are in
// microseconds, and read results back through fileBytes.
testing::Environment* const qtEnvironment = testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

QByteArray fileBytes(const QString& path)
{
    // The marker keeps an unreadable file distinct from an empty one. It holds no ')', so
    // processRuns reports a vanished process as not running.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Running, and not a zombie left for a parent that does not reap (as in some containers).
bool processRuns(qint64 pid)
{
    const QByteArray stat = fileBytes(QString("/proc/%1/stat").arg(pid));
    // The command name stands in parentheses and may itself contain spaces or ')', so only the
    // last ')' marks its end. In "123 (KVT) S 1" that is index 8, and the state letter S is at
    // index 10.
    const qsizetype end = stat.lastIndexOf(')');
    return end > 0 && stat.size() > end + 2 && stat[end + 2] != 'Z';
}

TEST(RecordingFileActionsTest, openRecordingStartsADetachedReplayInTheSameWorkingDirectory)
{
    WorkingDirectory work;
    work.write("KVT.ini", settingsText("SingleProcess", "Simulation",
                                       "  <GuiDefinitionFile>pages.xml</GuiDefinitionFile>\n"));
    work.copyFixture("three_pages.xml", "pages.xml");
    writeTimedRecording((work.path() + "/drive.kvtrec").toStdString(), {{100000, "RxLev", -1, "55"}});
    // The running session's mirror stays its own.
    qputenv("KVT_HISTORY_MIRROR", (work.path() + "/live-mirror.txt").toUtf8());
    // The child inherits these: it needs no display, and its configuration stays inside the
    // working directory.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", (work.path() + "/config").toUtf8());

    // The file name is relative here, while the argument checked below is the absolute path.
    const qint64 pid = RecordingFileActions::launchReplay(QStringLiteral(KVT_BINARY_DIR "/app/KVT"),
                                                          "drive.kvtrec", work.path());
    // The variable has to be set during the launch, or the environment check below would prove
    // nothing.
    qunsetenv("KVT_HISTORY_MIRROR");
    ASSERT_GT(pid, 0);
    const QString proc = QString("/proc/%1/").arg(pid);
    EXPECT_EQ(QFileInfo(proc + "cwd").symLinkTarget(), QFileInfo(work.path()).canonicalFilePath());
    // Each argument ends with a NUL, so the split gives an extra empty element at the end.
    const QList<QByteArray> arguments = fileBytes(proc + "cmdline").split('\0');
    ASSERT_GE(arguments.size(), 3);
    EXPECT_EQ(arguments[1], "--replay");
    EXPECT_EQ(arguments[2], (work.path() + "/drive.kvtrec").toUtf8());
    EXPECT_FALSE(fileBytes(proc + "environ").contains("KVT_HISTORY_MIRROR="));

    // A replay of a good file keeps running until it is closed, and closes cleanly.
    QThread::msleep(1500);
    // The only value lies at 0.1 s, so this also shows that the replay does not exit once it has
    // started and passed its last value.
    EXPECT_TRUE(processRuns(pid));
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    // The detached process is polled through /proc, as there is no QProcess to wait on.
    EXPECT_TRUE(waitUntil([pid] { return !processRuns(pid); }, 10000));
    EXPECT_FALSE(QFile::exists(work.path() + "/live-mirror.txt"));
}

TEST(RecordingFileActionsTest, exportWritesTheChosenFormOrSaysWhatFailed)
{
    WorkingDirectory work;
    const QString recording = work.path() + "/drive.kvtrec";
    // The comma in "a,b" makes both CSV forms quote the value, while JSON leaves it as it is.
    writeTimedRecording(
        recording.toStdString(),
        {{1000000, "RxLev", -1, "55"}, {2500000, "NC_RxLev", 1, "a,b"}, {3000000, "RxLev", -1, "66"}});
    struct Case {
        RecordingFileActions::ExportFormat format;
        QByteArray expected;
    };
    // The wide form carries values forward: at 2.5 s RxLev still shows 55, while NC_RxLev[1] is
    // empty at 1 s because it has no value yet.
    for (const Case& c :
         {Case{RecordingFileActions::ExportFormat::LongCsv, "time,item,index,value\n"
                                                            "1.000000,RxLev,-1,55\n"
                                                            "2.500000,NC_RxLev,1,\"a,b\"\n"
                                                            "3.000000,RxLev,-1,66\n"},
          Case{RecordingFileActions::ExportFormat::WideCsv, "time,NC_RxLev[1],RxLev\n"
                                                            "1.000000,,55\n"
                                                            "2.500000,\"a,b\",55\n"
                                                            "3.000000,\"a,b\",66\n"},
          Case{RecordingFileActions::ExportFormat::JsonLines,
               "{\"t_us\":1000000,\"time\":1.000000,\"item\":\"RxLev\",\"index\":-1,\"full_name\":\"RxLev\","
               "\"value\":\"55\"}\n"
               "{\"t_us\":2500000,\"time\":2.500000,\"item\":\"NC_RxLev\",\"index\":1,\"full_name\":"
               "\"NC_RxLev[1]\",\"value\":\"a,b\"}\n"
               "{\"t_us\":3000000,\"time\":3.000000,\"item\":\"RxLev\",\"index\":-1,\"full_name\":\"RxLev\","
               "\"value\":\"66\"}\n"}}) {
        // All three formats write to the same path, so each later export must fully replace the
        // earlier output.
        const QString output = work.path() + "/out";
        // An empty string means success; otherwise the result is the message.
        EXPECT_EQ(RecordingFileActions::exportRecording(recording, output, c.format), QString());
        EXPECT_EQ(fileBytes(output), c.expected);
    }

    // A file that is not a recording: a message naming it, and no output made.
    work.write("notes.txt", "not a database, just some text that is long enough to be read as one\n");
    const QString failure = RecordingFileActions::exportRecording(
        work.path() + "/notes.txt", work.path() + "/notes.csv", RecordingFileActions::ExportFormat::LongCsv);
    EXPECT_TRUE(failure.contains("notes.txt is not a KVT recording")) << failure.toStdString();
    EXPECT_FALSE(QFile::exists(work.path() + "/notes.csv"));
    // An output that cannot be written.
    EXPECT_TRUE(RecordingFileActions::exportRecording(recording, work.path() + "/missing/out.csv",
                                                      RecordingFileActions::ExportFormat::LongCsv)
                    .contains("cannot write"));
}

} // namespace
