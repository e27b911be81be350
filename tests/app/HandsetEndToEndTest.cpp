// Starts the real handset simulator and the real KVT polling it over AT commands ("Tarvik"
// backend, AT interface), follows the History window through the history mirror file, and
// closes KVT the way a desktop session does (SIGTERM), after which the simulator must still
// answer on its device.

#include "FileText.h"
#include "tests/support/Eventually.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <set>

namespace {

using namespace std::chrono_literals;

// The examples, with "Tarvik" as backend and the AT interface on the given device.
bool prepareExamples(const QString& target, const QString& device)
{
    const QDir examples(QStringLiteral(KVT_SOURCE_DIR "/examples"));
    for (const QString& name : examples.entryList(QDir::Files)) {
        if (!QFile::copy(examples.filePath(name), QDir(target).filePath(name)))
            return false;
    }
    QString settings = QString::fromUtf8(contentOf(examples.filePath("KVT.ini")));
    settings.replace(QRegularExpression("<BackendModel>[^<]*</BackendModel>"),
                     "<BackendModel>Tarvik</BackendModel>");
    QString environment = QString::fromUtf8(contentOf(examples.filePath("KVT_Env_AT.ini")));
    environment.replace(QRegularExpression("(?m)^QUENLOR_PHONE_COMPORT=.*$"),
                        "QUENLOR_PHONE_COMPORT=" + device);
    return writeFile(QDir(target).filePath("KVT.ini"), settings) &&
           writeFile(QDir(target).filePath("KVT_Env.ini"), environment);
}

// The numbers of every class-1 answer in the simulator's dialogue log: the request line comes
// first, then the reply "\r\n%EM: n,n,...\r\nOK\r\n" with its line ends written as escapes.
std::vector<QStringList> classOneAnswers(const QByteArray& log)
{
    static const QRegularExpression answer(
        QStringLiteral(R"(received: [^\n]*AT%EM=2,1\\r\nreplying: \\r\\n%EM: ?([-\d,]+)\\r\\nOK)"));
    std::vector<QStringList> answers;
    for (const QRegularExpressionMatch& match : answer.globalMatch(QString::fromUtf8(log)))
        answers.push_back(match.captured(1).split(','));
    return answers;
}

// The values the History window logged for one item ("<name> = <value>" rows).
std::set<QString> historyValues(const QByteArray& history, const QString& item)
{
    const QRegularExpression row(
        QStringLiteral("(?m)(?:^|\\s)%1 = (\\S+)$").arg(QRegularExpression::escape(item)));
    std::set<QString> values;
    for (const QRegularExpressionMatch& match : row.globalMatch(QString::fromUtf8(history)))
        values.insert(match.captured(1));
    return values;
}

// Sends one command line to the device and returns what came back up to a result code.
std::string ask(const QString& device, const std::string& command)
{
    const int descriptor = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return "open failed";
    termios settings{};
    tcgetattr(descriptor, &settings);
    cfmakeraw(&settings);
    tcsetattr(descriptor, TCSANOW, &settings);
    const std::string line = command + "\r";
    std::string received;
    if (::write(descriptor, line.data(), line.size()) == static_cast<ssize_t>(line.size())) {
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired() && received.find("OK\r\n") == std::string::npos &&
               received.find("ERROR\r\n") == std::string::npos) {
            pollfd watched{descriptor, POLLIN, 0};
            if (::poll(&watched, 1, 200) > 0) {
                char buffer[4096];
                const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
                if (count <= 0)
                    break;
                received.append(buffer, static_cast<size_t>(count));
            }
        }
    }
    ::close(descriptor);
    return received;
}

class HandsetEndToEndTest : public testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(work_.isValid());
        simulator_.setStandardErrorFile(simulatorLog());
        simulator_.start(QStringLiteral(KVT_BINARY_DIR "/sim/kvt-handset-sim"),
                         {"--seed", "4", "--verbose", "--symlink", device()});
        ASSERT_TRUE(simulator_.waitForStarted(5000));
        ASSERT_TRUE(simulator_.waitForReadyRead(5000)) << "the simulator printed no device path";
        ASSERT_TRUE(prepareExamples(work_.path(), device()));
    }

    void TearDown() override
    {
        if (kvt_.state() != QProcess::NotRunning) {
            kvt_.kill();
            kvt_.waitForFinished(2000);
        }
        if (simulator_.state() != QProcess::NotRunning) {
            simulator_.terminate();
            if (!simulator_.waitForFinished(5000))
                simulator_.kill();
        }
    }

    void startKvt()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("KVT_HISTORY_MIRROR", historyMirror());
        environment.insert("XDG_CONFIG_HOME", work_.filePath("config"));
        kvt_.setProcessEnvironment(environment);
        kvt_.setWorkingDirectory(work_.path());
        kvt_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        kvt_.start(QStringLiteral(KVT_BINARY_DIR "/app/KVT"), {});
        ASSERT_TRUE(kvt_.waitForStarted(5000));
    }

    QString device() const { return work_.filePath("handset"); }
    QString simulatorLog() const { return work_.filePath("handset.log"); }
    QString historyMirror() const { return work_.filePath("history.txt"); }

    QTemporaryDir work_;
    QProcess simulator_;
    QProcess kvt_;
};

TEST_F(HandsetEndToEndTest, kvtShowsTheHandsetsServingCellAndLeavesTheSimulatorRunningOnSigterm)
{
    startKvt();
    // ARFCN and LAC go to the History window whenever their shown value changes.
    QByteArray history;
    eventually(
        [&] {
            history = contentOf(historyMirror());
            return kvt_.state() != QProcess::Running ||
                   (!historyValues(history, "ARFCN").empty() && !historyValues(history, "LAC").empty() &&
                    classOneAnswers(contentOf(simulatorLog())).size() >= 3);
        },
        20000ms);
    ASSERT_EQ(kvt_.state(), QProcess::Running) << "KVT ended early with code " << kvt_.exitCode();
    const std::vector<QStringList> answers = classOneAnswers(contentOf(simulatorLog()));
    ASSERT_GE(answers.size(), 3u) << "KVT asked for the serving cell fewer than three times";
    std::set<QString> sentArfcns, sentLacs;
    for (const QStringList& numbers : answers) {
        ASSERT_EQ(numbers.size(), 17);
        sentArfcns.insert(numbers[0]);
        sentLacs.insert(numbers[14]);
    }
    const std::set<QString> shownArfcns = historyValues(history, "ARFCN");
    const std::set<QString> shownLacs = historyValues(history, "LAC");
    ASSERT_FALSE(shownArfcns.empty()) << "no ARFCN in the History:\n" << history.toStdString();
    ASSERT_FALSE(shownLacs.empty()) << "no LAC in the History:\n" << history.toStdString();
    for (const QString& arfcn : shownArfcns)
        EXPECT_TRUE(sentArfcns.count(arfcn)) << "ARFCN " << arfcn.toStdString() << " was never sent";
    for (const QString& lac : shownLacs)
        EXPECT_TRUE(sentLacs.count(lac)) << "LAC " << lac.toStdString() << " was never sent";
    // With LOG_AT_COMMANDS=TRUE each good answer is logged from its seventh byte on, which
    // begins with the blank after "%EM:".
    EXPECT_TRUE(history.contains("COMport received (upon at%em=2,1):  " + answers.front().join(',').toUtf8()))
        << history.toStdString();

    kvt_.terminate();
    ASSERT_TRUE(kvt_.waitForFinished(3000)) << "KVT did not end within three seconds";
    EXPECT_EQ(kvt_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kvt_.exitCode(), 0);

    ASSERT_EQ(simulator_.state(), QProcess::Running) << "the simulator ended with KVT";
    EXPECT_NE(ask(device(), "ate0").find("OK\r\n"), std::string::npos);
    const std::string reply = ask(device(), "AT%EM=2,1");
    EXPECT_TRUE(reply.starts_with("\r\n%EM: ") && reply.ends_with("\r\nOK\r\n")) << reply;
    simulator_.terminate();
    ASSERT_TRUE(simulator_.waitForFinished(5000));
    EXPECT_EQ(simulator_.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(device())) << "the simulator left its link behind";
}

} // namespace
