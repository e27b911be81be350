// Starts the real KVT on a copy of the examples, watches the History window through the
// history mirror file, and closes it the way a desktop session does (SIGTERM).

#include "tests/support/Eventually.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <set>

namespace {

using namespace std::chrono_literals;

// Copies plain files only, not subdirectories. QFile::copy never overwrites, so a name that
// already exists in the target makes this return false.
bool copyExamples(const QString& target)
{
    const QDir examples(QStringLiteral(KVT_SOURCE_DIR "/examples"));
    for (const QString& name : examples.entryList(QDir::Files)) {
        if (!QFile::copy(examples.filePath(name), QDir(target).filePath(name)))
            return false;
    }
    return true;
}

// Gives an empty list while the file cannot be opened, so it can be polled before KVT has created
// the mirror. Empty lines are dropped.
QStringList linesOf(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// The distinct values that the History window logged for item changes so far.
std::set<QString> loggedValues(const QStringList& lines)
{
    // The capture ends at the first white space, and only the first match in a line counts:
    // "value=12 value=13" yields just "12".
    static const QRegularExpression value(QStringLiteral("value=(\\S+)"));
    std::set<QString> values;
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = value.match(line);
        if (match.hasMatch())
            values.insert(match.captured(1));
    }
    return values;
}

TEST(EndToEndTest, kvtShowsChangingValuesInTheHistoryAndEndsPolitelyOnSigterm)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    ASSERT_TRUE(copyExamples(work.path()));
    ASSERT_FALSE(QFile::exists(work.filePath("KVT_Env.ini"))) << "the simulation must close without one";
    const QString mirror = work.filePath("history.txt");

    QProcess kvt;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("KVT_HISTORY_MIRROR", mirror);
    // Keeps the settings of the user who runs the test out of the run, and the run out of theirs.
    environment.insert("XDG_CONFIG_HOME", work.filePath("config"));
    kvt.setProcessEnvironment(environment);
    kvt.setWorkingDirectory(work.path());
    kvt.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A file name on the command line is ignored: nothing is opened or created from it.
    kvt.start(QStringLiteral(KVT_BINARY_DIR "/app/KVT"), {QStringLiteral("given.kvt")});
    ASSERT_TRUE(kvt.waitForStarted(5000));

    QStringList lines;
    eventually(
        [&] {
            // Each poll replaces the outer list, so the checks after the wait judge the last
            // snapshot read. Seeing KVT stopped also ends the wait, which spares the full 15
            // seconds after an early exit.
            lines = linesOf(mirror);
            return loggedValues(lines).size() >= 3 || kvt.state() != QProcess::Running;
        },
        15000ms);
    ASSERT_EQ(kvt.state(), QProcess::Running) << "KVT ended early with code " << kvt.exitCode();
    // Must stay fatal: the next check indexes the first line, which an empty list does not have.
    ASSERT_GE(lines.size(), 2) << "no History rows arrived";
    EXPECT_TRUE(lines[0].endsWith("Start Logger")) << lines[0].toStdString();
    EXPECT_TRUE(lines.filter("BackendSimulation::initialize()").size() == 1);
    EXPECT_GE(loggedValues(lines).size(), 3u) << "values did not change: " << lines.join('\n').toStdString();

    QElapsedTimer closing;
    closing.start();
    // Sends SIGTERM. Dying from the signal's default action would be reported as CrashExit, so
    // NormalExit with code 0 shows that KVT handled it and left by itself.
    kvt.terminate();
    ASSERT_TRUE(kvt.waitForFinished(2000)) << "KVT did not end within two seconds";
    EXPECT_LT(closing.elapsed(), 2000);
    EXPECT_EQ(kvt.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kvt.exitCode(), 0);
    // The relative name would resolve against the child's working directory, so that is the place
    // to look.
    EXPECT_FALSE(QFile::exists(work.filePath("given.kvt")));
}

} // namespace
