// File > Open Recording... starts a second, detached KVT that replays the file in the same
// working directory; File > Export Recording... writes the chosen form or says what failed.

#include "../app/AppTestSupport.h"
#include "../app/TimedRecording.h"

#include "session/RecordingFileActions.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <csignal>

namespace {

// googletest takes ownership of the environment and deletes it, hence no matching delete.
// Registering during static initialisation puts it in place before the first test runs.
testing::Environment* const qtEnvironment = testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // An unreadable path yields a marker text, so a comparison can tell an absent file from an
    // empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Running, and not a zombie left for a parent that does not reap (as in some containers).
bool processRuns(qint64 pid)
{
    const QByteArray stat = fileBytes(QString("/proc/%1/stat").arg(pid));
    // The name in parentheses may itself hold spaces or parentheses, so the last ')' is searched.
    // In "42 (KVT) S 1" it is at index 7 and the state letter at index 9.
    const qsizetype end = stat.lastIndexOf(')');
    // For a process that is gone, fileBytes() returns its marker, which has no ')': end is -1 and
    // the answer false. The size check keeps the state letter's index inside the array.
    return end > 0 && stat.size() > end + 2 && stat[end + 2] != 'Z';
}

// True while the process has the file open.
bool holdsOpen(qint64 pid, const QString& path)
{
    // Both sides are resolved to canonical paths, so a directory reached through a symbolic link
    // still matches. The file must exist, because the canonical path of a missing file is empty.
    const QString wanted = QFileInfo(path).canonicalFilePath();
    // Each entry is a link named after a descriptor number. Once the process is gone the list is
    // empty and the result is false.
    for (const QFileInfo& descriptor :
         QDir(QString("/proc/%1/fd").arg(pid)).entryInfoList(QDir::AllEntries | QDir::System)) {
        if (QFileInfo(descriptor.symLinkTarget()).canonicalFilePath() == wanted)
            return true;
    }
    return false;
}

TEST(RecordingFileActionsTest, openRecordingStartsADetachedReplayInTheSameWorkingDirectory)
{
    WorkingDirectory work;
    // The settings name Simulation and no ReplayFile, so the recording reaches the second program
    // through its command line.
    work.write("KVT.ini", settingsText("SingleProcess", "Simulation",
                                       "  <GuiDefinitionFile>pages.xml</GuiDefinitionFile>\n"));
    work.copyFixture("three_pages.xml", "pages.xml");
    writeTimedRecording((work.path() + "/drive.kvtrec").toStdString(), {{100000, "RxLev", -1, "55"}});
    // The running session's mirror stays its own.
    qputenv("KVT_HISTORY_MIRROR", (work.path() + "/live-mirror.txt").toUtf8());
    // Set in the test's own environment for the child to inherit: offscreen needs no display, and
    // the configuration directory keeps the user's own settings out of the run. Neither is unset
    // afterwards.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", (work.path() + "/config").toUtf8());

    // The recording is given by a relative name, while the check on arguments[2] expects the
    // absolute path under the working directory. The last argument lists variables to keep out of
    // the child's environment.
    const qint64 pid = RecordingFileActions::launchReplay(
        QStringLiteral(KVT_BINARY_DIR "/app/KVT"), "drive.kvtrec", work.path(), {"KVT_HISTORY_MIRROR"});
    // This does not affect the environ check below, since /proc shows the environment the child
    // was started with.
    qunsetenv("KVT_HISTORY_MIRROR");
    // This must stop the test on failure, because the pid goes to kill(): 0 would signal the
    // test's own process group and -1 every process it may signal.
    ASSERT_GT(pid, 0);
    const QString proc = QString("/proc/%1/").arg(pid);
    EXPECT_EQ(QFileInfo(proc + "cwd").symLinkTarget(), QFileInfo(work.path()).canonicalFilePath());
    // Arguments in cmdline each end with a NUL, so splitting three of them gives four elements,
    // the last one empty.
    const QList<QByteArray> arguments = fileBytes(proc + "cmdline").split('\0');
    ASSERT_GE(arguments.size(), 3);
    EXPECT_EQ(arguments[1], "--replay");
    EXPECT_EQ(arguments[2], (work.path() + "/drive.kvtrec").toUtf8());
    EXPECT_FALSE(fileBytes(proc + "environ").contains("KVT_HISTORY_MIRROR="));

    // A replay of a good file keeps running until it is closed, also past the end of its
    // recording (0.1 s after it opened it), and closes cleanly.
    EXPECT_TRUE(eventually([&] { return holdsOpen(pid, work.path() + "/drive.kvtrec"); }, 10000ms))
        << "the replay did not open its recording";
    QThread::msleep(300); // lets the replay reach its end: the program must not end with it
    EXPECT_TRUE(processRuns(pid));
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    // Polled through /proc because waiting for a pid works only on the caller's own children,
    // which a detached process is not.
    EXPECT_TRUE(eventually([pid] { return !processRuns(pid); }, 10000ms));
    // The variable was set while the launch ran, so a file here would mean that it had reached the
    // child.
    EXPECT_FALSE(QFile::exists(work.path() + "/live-mirror.txt"));
}

TEST(RecordingFileActionsTest, exportWritesTheChosenFormOrSaysWhatFailed)
{
    WorkingDirectory work;
    const QString recording = work.path() + "/drive.kvtrec";
    // Times are in microseconds, so 2500000 is exported as 2.500000. Index -1 gives the plain name
    // and index 1 gives NC_RxLev[1]. The comma in "a,b" forces quotes in the CSV forms.
    writeTimedRecording(
        recording.toStdString(),
        {{1000000, "RxLev", -1, "55"}, {2500000, "NC_RxLev", 1, "a,b"}, {3000000, "RxLev", -1, "66"}});
    struct Case {
        RecordingFileActions::ExportFormat format;
        QByteArray expected;
    };
    // The long and JSON forms keep one line per delivery. The wide form has a column per item,
    // empty until its first value and then carrying the latest one forward: at 2.5 s RxLev still
    // shows 55.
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
        // All three forms write to the same path, so each export has to replace the previous
        // result for the whole-file comparison to hold.
        const QString output = work.path() + "/out";
        // Success is an empty string; a failure comes back as the message text.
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

// A route's format and its colour item reach the export; a recording without positions says so.
TEST(RecordingFileActionsTest, routeExportCarriesTheColourItemOrSaysThereAreNoPositions)
{
    WorkingDirectory work;
    const QString recording = work.path() + "/drive.kvtrec";
    // Latitude and longitude are separate deliveries that share a time, and each such pair becomes
    // one track point. RxLev falls between the two points, at 1.5 s.
    writeTimedRecording(recording.toStdString(), {{1000000, "gps.fix", -1, "3D"},
                                                  {1000000, "gps.lat", -1, "48.1"},
                                                  {1000000, "gps.lon", -1, "11.5"},
                                                  {1500000, "RxLev", -1, "-70"},
                                                  {2000000, "gps.lat", -1, "48.2"},
                                                  {2000000, "gps.lon", -1, "11.6"}});
    const QString gpx = work.path() + "/drive.gpx";
    EXPECT_EQ(RecordingFileActions::exportRecording(recording, gpx, RecordingFileActions::ExportFormat::Gpx,
                                                    "RxLev"),
              QString());
    // The point at 1 s has no value because RxLev had not arrived yet; the one at 2 s takes the
    // -70 from 1.5 s.
    EXPECT_EQ(fileBytes(gpx),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<gpx version=\"1.1\" creator=\"kvtexport\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
              "xmlns:kvt=\"urn:x-ostrel:kvt:gpx:1\">\n<trk>\n<trkseg>\n"
              "<trkpt lat=\"48.1\" lon=\"11.5\"></trkpt>\n"
              "<trkpt lat=\"48.2\" lon=\"11.6\"><extensions><kvt:value item=\"RxLev\">-70</kvt:value>"
              "</extensions></trkpt>\n</trkseg>\n</trk>\n</gpx>\n");
    const QString geoJson = work.path() + "/drive.geojson";
    EXPECT_EQ(RecordingFileActions::exportRecording(recording, geoJson,
                                                    RecordingFileActions::ExportFormat::GeoJson),
              QString());
    EXPECT_TRUE(fileBytes(geoJson).contains("\"LineString\""));
    EXPECT_FALSE(fileBytes(geoJson).contains("\"Point\"")) << "no colour item, no points";

    const QString blind = work.path() + "/blind.kvtrec";
    writeTimedRecording(blind.toStdString(), {{1000000, "RxLev", -1, "-70"}});
    // The colour item does have a value in this recording, so the failure comes from the absent
    // gps.lat and gps.lon alone.
    const QString failure = RecordingFileActions::exportRecording(
        blind, work.path() + "/blind.kml", RecordingFileActions::ExportFormat::Kml, "RxLev");
    EXPECT_TRUE(failure.contains("blind.kvtrec holds no positions")) << failure.toStdString();
    EXPECT_FALSE(QFile::exists(work.path() + "/blind.kml"));
}

// The export runs on a thread of its own: the GUI thread goes on handling its events (here a
// 10 ms timer) while a large recording is written, and a box then says how it ended.
TEST(RecordingFileActionsTest, exportFromTheMenuKeepsTheGuiThreadRunningAndReportsTheResultInABox)
{
    WorkingDirectory work;
    const QString recording = work.path() + "/big.kvtrec";
    {
        RecordingWriter writer;
        ASSERT_TRUE(writer.start(recording.toStdString(), SessionFacts{}));
        // The count makes the export last long enough for the timer to tick several times, and it
        // fixes the line count checked below.
        for (int value = 0; value < 600000; ++value)
            writer.appendValue(value % 2 == 0 ? "RxLev" : "ARFCN", -1, std::to_string(value));
        writer.stop();
        ASSERT_FALSE(writer.hasFailed()) << writer.failure();
    }
    QWidget frame;
    QMenu menu;
    QAction* quit = menu.addAction("Exit");
    // The frame and the menu are declared first so that they outlive this object, as locals are
    // destroyed in reverse order.
    RecordingFileActions actions(&frame, &menu, quit, {});
    ScriptedMessagePresenter presenter;

    int ticks = 0;
    QTimer heartbeat;
    // The timer fires only when this thread handles events, so the counter shows how often the
    // event loop got its turn.
    QObject::connect(&heartbeat, &QTimer::timeout, [&ticks] { ++ticks; });
    heartbeat.start(10);
    ASSERT_TRUE(actions.startExport(recording, work.path() + "/big.csv",
                                    RecordingFileActions::ExportFormat::LongCsv));
    EXPECT_FALSE(actions.exportAction()->isEnabled());
    // A refused start returns false and must leave no trace; the absence of other.csv is checked
    // at the end.
    EXPECT_FALSE(actions.startExport(recording, work.path() + "/other.csv",
                                     RecordingFileActions::ExportFormat::LongCsv))
        << "one export at a time";
    ASSERT_TRUE(eventually([&] { return !actions.isExporting(); }, 60000ms));
    // Five ticks stand for roughly 50 ms of handled events, a low bound that leaves room for a
    // slow machine.
    EXPECT_GE(ticks, 5) << "the GUI thread stood still during the export";
    // The box must already have been presented when isExporting() turns false. Stopping here also
    // protects the index into texts().
    ASSERT_EQ(presenter.texts().size(), 1u);
    EXPECT_EQ(presenter.texts()[0],
              "Exported " + recording.toStdString() + " to " + (work.path() + "/big.csv").toStdString());
    EXPECT_TRUE(actions.exportAction()->isEnabled());
    QFile written(work.path() + "/big.csv");
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    int lines = 0;
    // readLine() keeps the newline, so even a blank line is not empty and the loop ends only when
    // nothing more can be read.
    while (!written.readLine().isEmpty())
        ++lines;
    // One header line plus 600000 deliveries.
    EXPECT_EQ(lines, 600001);
    EXPECT_FALSE(QFile::exists(work.path() + "/other.csv"));

    work.write("notes.txt", "not a database, just some text that is long enough to be read as one\n");
    // The same object is used again, so the first export must have cleared its running state. The
    // start succeeds even for a file that is no recording; the failure arrives later as the second
    // text.
    ASSERT_TRUE(actions.startExport(work.path() + "/notes.txt", work.path() + "/notes.csv",
                                    RecordingFileActions::ExportFormat::LongCsv));
    ASSERT_TRUE(eventually([&] { return !actions.isExporting(); }, 10000ms));
    ASSERT_EQ(presenter.texts().size(), 2u);
    EXPECT_NE(presenter.texts()[1].find("Export failed: "), std::string::npos) << presenter.texts()[1];
    EXPECT_NE(presenter.texts()[1].find("notes.txt is not a KVT recording"), std::string::npos);
}

} // namespace
