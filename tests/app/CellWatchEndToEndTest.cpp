// The real KVT with the cell watch on, polling the module simulator through the MODEM
// interface while the simulator stages one cell fault after a few steady cycles: the History
// (followed through the history mirror file) gets that rule's line once, with the cell it
// names, and nothing else of the watch; SIGTERM still ends KVT with code 0.

#include "FileText.h"
#include "tests/support/Eventually.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Marks the watch's rows in the mirror; the expected lines in the tests begin with it too.
constexpr const char* kLinePrefix = "Cell watch: ";

// Every History row of the mirror from "Cell watch: " on.
std::vector<std::string> watchLines(const QByteArray& history)
{
    std::vector<std::string> lines;
    for (const QByteArray& row : history.split('\n')) {
        // Whatever stands before the prefix in a row is cut off, so the expected lines need not
        // know it. Rows without the prefix are skipped and the order of the others is kept.
        const qsizetype at = row.indexOf(kLinePrefix);
        if (at >= 0)
            lines.push_back(row.mid(at).trimmed().toStdString());
    }
    return lines;
}

struct StagedFault {
    // Serves both as the simulator's fault argument and, with its hyphens replaced, as the name of
    // the test.
    const char* name;
    const char* line; // the History row the watch writes for it
};

// Gives each test its own directory with the example configuration, and holds the two child
// processes. A test starts the simulator first, because KVT's port is the link the simulator is
// told to create, and any extra settings must be written before KVT starts.
class CellWatchKvt : public testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(work_.isValid());
        const QDir examples(QStringLiteral(KVT_SOURCE_DIR "/examples"));
        ASSERT_TRUE(
            QFile::copy(examples.filePath("KVTGuiDefinition.xsd"), work_.filePath("KVTGuiDefinition.xsd")));
        const QDir modem(examples.filePath("modem"));
        ASSERT_TRUE(
            QFile::copy(modem.filePath("KVTGuiDefinition.xml"), work_.filePath("KVTGuiDefinition.xml")));
        QString settings = QString::fromUtf8(contentOf(modem.filePath("KVT.ini")));
        ASSERT_TRUE(settings.contains("<CellWatch>on</CellWatch>")) << "the example watches the cells";
        QString environment = QString::fromUtf8(contentOf(modem.filePath("KVT_Env.ini")));
        // The multi-line flag lets ^ and $ match at each line, so just the PORT line is rewritten
        // and the rest of the example stays as it is.
        environment.replace(QRegularExpression("(?m)^PORT=.*$"), "PORT=" + device());
        // Short polling keeps the runs quick. The 1500ms pause in the fault test counts on this
        // interval to cover about ten cycles, so a longer one here needs a longer pause there.
        environment.replace(QRegularExpression("(?m)^INTERVAL_SLEEP_TIME=.*$"), "INTERVAL_SLEEP_TIME=100");
        ASSERT_TRUE(writeFile(work_.filePath("KVT.ini"), settings));
        ASSERT_TRUE(writeFile(work_.filePath("KVT_Env.ini"), environment));
    }

    void TearDown() override
    {
        // Runs after a failed assertion too, when either process may still be alive; waiting after
        // the kill lets it end before the directory is removed.
        for (QProcess* process : {&kvt_, &simulator_}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    void startSimulator(const char* fault)
    {
        // The fault comes after three steady cycles, which give the watch an earlier state to
        // compare with, such as EARFCN 1300 before the change to 1444.
        simulator_.start(QStringLiteral(HANDSET_SIM), {"--dialect", "quectel", "--cell-fault", fault,
                                                       "--cell-fault-after", "3", "--symlink", device()});
        ASSERT_TRUE(simulator_.waitForStarted(5000));
        // The first output is taken as the sign that the device is there. Without this wait KVT
        // could try to open a link that does not exist yet.
        ASSERT_TRUE(simulator_.waitForReadyRead(5000)) << "the simulator printed no device path";
    }

    // Sets a key of the run's KVT.ini.
    void setSetting(const QString& key, const QString& value)
    {
        QString settings = QString::fromUtf8(contentOf(work_.filePath("KVT.ini")));
        // Inserts the key before the closing tag and does not replace one that is already there.
        // The value goes in unescaped, so it must not contain XML markup characters.
        settings.replace("</KVTSettings>", "  <" + key + ">" + value + "</" + key + ">\n</KVTSettings>");
        ASSERT_TRUE(writeFile(work_.filePath("KVT.ini"), settings));
    }

    void startKvt(const QStringList& arguments = {}, const QString& mirror = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        // A second KVT in the same test needs a mirror of its own, or its lines could not be told
        // from those of the first run.
        environment.insert("KVT_HISTORY_MIRROR", mirror.isEmpty() ? historyMirror() : mirror);
        // Keeps the settings location inside the work directory, so that a run neither depends on
        // the user's configuration nor changes it.
        environment.insert("XDG_CONFIG_HOME", work_.filePath("config"));
        kvt_.setProcessEnvironment(environment);
        // Relative file names, such as the recording live.kvtrec, resolve in this directory.
        kvt_.setWorkingDirectory(work_.path());
        kvt_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        kvt_.start(QStringLiteral(KVT_BINARY_DIR "/app/KVT"), arguments);
        ASSERT_TRUE(kvt_.waitForStarted(5000));
    }

    QString device() const { return work_.filePath("modem"); }
    QString historyMirror() const { return work_.filePath("history.txt"); }

    // Declared before the processes and therefore destroyed after them, so the directory is not
    // removed under a running child.
    QTemporaryDir work_;
    QProcess simulator_;
    QProcess kvt_;
};

class CellWatchEndToEnd : public CellWatchKvt, public testing::WithParamInterface<StagedFault> {};

TEST_P(CellWatchEndToEnd, TheStagedFaultGivesItsRulesLineOnceAndNothingElse)
{
    const StagedFault& fault = GetParam();
    startSimulator(fault.name);
    startKvt();
    ASSERT_TRUE(eventually([&] { return !watchLines(contentOf(historyMirror())).empty(); }, 30s))
        << "no cell watch line; History:\n"
        << contentOf(historyMirror()).toStdString();
    // Ten more cycles of the fault standing: the rule must not fire again, no other rule at all.
    std::this_thread::sleep_for(1500ms);
    // The whole list is compared, so a repeat of the rule or a line from another rule makes it too
    // long and fails.
    EXPECT_EQ(watchLines(contentOf(historyMirror())), std::vector<std::string>{fault.line});

    kvt_.terminate();
    ASSERT_TRUE(kvt_.waitForFinished(10000));
    // An exit code is meaningful only after a normal exit, so a crash is ruled out first.
    EXPECT_EQ(kvt_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kvt_.exitCode(), 0);
}

// A live run recorded with a home list the network is not in, then its recording replayed by
// another KVT: the replay's alerts are the live run's, line for line.
TEST_F(CellWatchKvt, AReplayOfTheRecordingGivesTheAlertsOfTheLiveRun)
{
    // The simulated network has MCC 262, which is not in this list, so the foreign network rule
    // fires in addition to the staged channel change. That is why the test waits for two lines.
    setSetting("HomeMcc", "263, 264");
    setSetting("RecordFile", "live.kvtrec");
    startSimulator("new-channel");
    startKvt();
    ASSERT_TRUE(eventually([&] { return watchLines(contentOf(historyMirror())).size() >= 2; }, 30s))
        << contentOf(historyMirror()).toStdString();
    // Leaves time for an unwanted third line to appear before KVT is stopped.
    std::this_thread::sleep_for(1s);
    kvt_.terminate();
    // The mirror and the recording are read only after KVT has ended, so neither is still being
    // written.
    ASSERT_TRUE(kvt_.waitForFinished(10000));
    const std::vector<std::string> live = watchLines(contentOf(historyMirror()));
    EXPECT_EQ(live,
              (std::vector<std::string>{
                  "Cell watch: Foreign or invalid network: 262-01 TAC 20254 CI 44151553, MCC 262 is not a "
                  "home network (263, 264)",
                  "Cell watch: Cell on a new channel: 262-01 TAC 20254 CI 44151553 was on EARFCN 1300, now "
                  "on 1444"}));

    const QString replayMirror = work_.filePath("replay-history.txt");
    startKvt({"--replay", work_.filePath("live.kvtrec")}, replayMirror);
    // The end message is awaited before comparing, since a replay still under way might have
    // written only part of the alerts.
    ASSERT_TRUE(eventually([&] { return contentOf(replayMirror).contains("Replay finished"); }, 30s))
        << contentOf(replayMirror).toStdString();
    EXPECT_EQ(watchLines(contentOf(replayMirror)), live);
    kvt_.terminate();
    ASSERT_TRUE(kvt_.waitForFinished(10000));
    EXPECT_EQ(kvt_.exitCode(), 0);
}

// The expected lines combine the simulator's cell data with the wording of the watch's rules, so a
// change to either has to be repeated here.
INSTANTIATE_TEST_SUITE_P(
    Faults, CellWatchEndToEnd,
    testing::Values(
        StagedFault{"new-channel", "Cell watch: Cell on a new channel: 262-01 TAC 20254 CI 44151553 was on "
                                   "EARFCN 1300, now on 1444"},
        StagedFault{"channel-new-cell",
                    "Cell watch: Channel with a new cell: 262-01 TAC 20254 CI 96719873 on "
                    "EARFCN 1300 PCI 123, which carried CI 44151553"},
        StagedFault{"new-area-code",
                    "Cell watch: Same cell, new area code: 262-01 LAC 24175 CI 15437 was LAC 6699"},
        StagedFault{"lac-unlike-neighbours", "Cell watch: Area code unlike all neighbours: 262-01 LAC 6699 "
                                             "CI 15437, neighbours report LAC 6700"},
        StagedFault{"neighbours-vanish", "Cell watch: Neighbour list vanished: 262-01 LAC 6699 CI 15437 had "
                                         "4 neighbours, none in 3 cycles"},
        StagedFault{
            "foreign-mcc",
            "Cell watch: Foreign or invalid network: 001-01 TAC 20254 CI 44151553, MCC 001 is not valid"},
        StagedFault{
            "lte-to-gsm",
            "Cell watch: Fell back to GSM: 262-01 LAC 6699 CI 15437 on ARFCN 62, LTE RSRP was -85 dBm"}),
    [](const testing::TestParamInfo<StagedFault>& info) {
        std::string name = info.param.name;
        // GoogleTest accepts only letters, digits and underscores in a parameter name:
        // new-area-code becomes new_area_code.
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

} // namespace
