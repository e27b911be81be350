// "--replay RECORDING": read from the command line, and the real KVT replaying the file
// offscreen without its settings being changed and without the live session's recording.

#include "TimedRecording.h"

#include "app/ReplayOption.h"
#include "tests/support/Eventually.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

namespace {

// One command line without the program name, with the outcome expected of it. An empty optional
// means that no recording was named, and `error` says only whether a message is expected, not
// which one.
struct OptionCase {
    std::vector<const char*> arguments;
    std::optional<std::string> recording;
    bool error;
};

class ReplayOptionParsing : public testing::TestWithParam<OptionCase> {};

TEST_P(ReplayOptionParsing, findsTheRecordingAmongTheArguments)
{
    // The program name takes slot 0, as in a real main(), so the arguments of a case start at
    // index 1.
    std::vector<const char*> argv{"KVT"};
    argv.insert(argv.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const ReplayOption option = findReplayOption(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(option.recording, GetParam().recording);
    // The wording of the message is not pinned down, only its presence. It is printed when the
    // expectation fails.
    EXPECT_EQ(!option.error.empty(), GetParam().error) << option.error;
}

// A bare file name does not count as a recording, and "--" ends the search, so a "--replay" behind
// it is ignored. Both spellings without a file name, "--replay" as last argument and "--replay=",
// give an error and no recording.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ReplayOptionParsing,
    testing::Values(OptionCase{{}, std::nullopt, false},
                    OptionCase{{"-platform", "offscreen", "trace.kvtrec"}, std::nullopt, false},
                    OptionCase{{"--replay", "drive.kvtrec"}, "drive.kvtrec", false},
                    OptionCase{
                        {"-platform", "offscreen", "--replay=/tmp/a b.kvtrec"}, "/tmp/a b.kvtrec", false},
                    // The file name is taken as it stands, also when it looks like an option.
                    OptionCase{{"--replay", "--help"}, "--help", false},
                    OptionCase{{"--", "--replay", "drive.kvtrec"}, std::nullopt, false},
                    OptionCase{{"--replay"}, std::nullopt, true},
                    OptionCase{{"--replay="}, std::nullopt, true}));

// A file that cannot be opened yields "<missing>" instead of a failure, so the test can poll for a
// file that KVT has not created yet.
QString fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString("<missing>");
}

TEST(ReplayOptionKvt, theRealKvtReplaysTheFileNamedOnTheCommandLine)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    // A live set-up: simulation, recording at start-up. The option must win over both.
    const QString settings =
        "<KVTSettings><ProcessModel>SingleProcess</ProcessModel>"
        "<BackendModel>Simulation</BackendModel><SimulationInterval>20</SimulationInterval>"
        "<GuiDefinitionFile>pages.xml</GuiDefinitionFile>"
        "<RecordFile>live.kvtrec</RecordFile></KVTSettings>\n";
    {
        // The end of this block closes both files, which puts their buffered contents on disk
        // before KVT is started to read them.
        QFile file(work.filePath("KVT.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(settings.toUtf8());
        QFile pages(work.filePath("pages.xml"));
        ASSERT_TRUE(pages.open(QIODevice::WriteOnly));
        pages.write("<GuiDefinition><Page title=\"Alpha\">"
                    "<TextItem row=\"0\" column=\"0\" item_id=\"RxLev\" add_to_history=\"true\"/>"
                    "</Page></GuiDefinition>\n");
    }
    // The values are due 0.1 s, 0.2 s and 0.3 s after the start, so the replay itself is short.
    writeTimedRecording(
        work.filePath("drive.kvtrec").toStdString(),
        {{100000, "RxLev", -1, "55"}, {200000, "RxLev", -1, "66"}, {300000, "RxLev", -1, "77"}});

    QProcess kvt;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // The configuration directory is moved into the temporary directory as well, so the run
    // neither reads nor changes the user's own. The mirror file is the test's only view of the
    // History of the other process.
    environment.insert("XDG_CONFIG_HOME", work.filePath("config"));
    environment.insert("KVT_HISTORY_MIRROR", work.filePath("mirror.txt"));
    kvt.setProcessEnvironment(environment);
    // KVT.ini and the relative name "drive.kvtrec" are both looked up from here.
    kvt.setWorkingDirectory(work.path());
    kvt.setProcessChannelMode(QProcess::ForwardedChannels);
    kvt.start(QStringLiteral(KVT_BINARY_DIR "/app/KVT"), {"--replay", "drive.kvtrec"});
    ASSERT_TRUE(kvt.waitForStarted(5000));
    // The result is not checked here: after a timeout the process is still ended properly, and the
    // assertions on the mirror below then fail with its contents printed.
    eventually([&] { return fileText(work.filePath("mirror.txt")).contains("Replay finished"); },
               std::chrono::milliseconds(20000));
    // KVT has to turn this request into an ordinary exit. On Unix terminate() sends SIGTERM, and a
    // process that died of the signal would be reported as CrashExit.
    kvt.terminate();
    ASSERT_TRUE(kvt.waitForFinished(10000));
    EXPECT_EQ(kvt.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kvt.exitCode(), 0);

    const QString mirror = fileText(work.filePath("mirror.txt"));
    ASSERT_TRUE(mirror.contains("Replaying drive.kvtrec")) << mirror.toStdString();
    ASSERT_TRUE(mirror.contains("Replay finished")) << mirror.toStdString();
    // Exactly the recorded values, in order: nothing from the simulation in between.
    QStringList values;
    for (const QString& line : mirror.split('\n')) {
        // The search text is 8 characters long, so the rest of the row from at + 8 is the value:
        // "RxLev = 55" gives "55". Rows without it are skipped.
        const qsizetype at = line.indexOf("RxLev = ");
        if (at >= 0)
            values.append(line.mid(at + 8));
    }
    EXPECT_EQ(values, QStringList({"55", "66", "77"})) << mirror.toStdString();
    // The option applies to this run alone: the settings file still has its exact text, and the
    // recording it asks for at start-up was not begun.
    EXPECT_EQ(fileText(work.filePath("KVT.ini")), settings);
    EXPECT_FALSE(QFile::exists(work.filePath("live.kvtrec")));
}

} // namespace
