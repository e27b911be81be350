/*
 * Checks how the trace list gets its rows onto disk through Save, Save As and continuous
 * appending. The fixture replaces the file dialog: a test queues names in nextNames, and the
 * list's asker hands them out in order while noting each title. An empty queue counts as a
 * cancelled dialog, so a test that queues one name also shows that a later save does not ask
 * again. Results are checked by reading the file back and comparing it with getLine() of the
 * events.
 */
#include "LogTestSupport.h"

#include "tests/support/ScriptedMessagePresenter.h"
#include "tracelog/TraceFormatMessage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/resource.h>

namespace {

// Binary mode keeps the "\r\n" line ends as they are on disk. A file that cannot be opened reads
// as an empty string.
std::string readFile(const std::string& fileName)
{
    std::ifstream file(fileName, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

class LogSavingTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        list = makeShownList();
        // Returning false means the dialog was cancelled; fileName is then left untouched.
        list->setFileNameAsker([this](const std::string& title, std::string& fileName) {
            titles.push_back(title);
            if (nextNames.empty())
                return false;
            fileName = nextNames.front();
            nextNames.erase(nextNames.begin());
            return true;
        });
    }

    std::string path(const std::string& name) const
    {
        return directory.filePath(QString::fromStdString(name)).toStdString();
    }

    // Expected file contents for firstRow to lastRow, both included: linesOf(1, 1) is the second
    // row alone.
    std::string linesOf(int firstRow, int lastRow) const
    {
        std::string lines;
        for (int row = firstRow; row <= lastRow; ++row)
            lines += list->eventAt(row)->getLine() + "\r\n";
        return lines;
    }

    // Members are destroyed in reverse order, so the list is gone before the message presenter and
    // the directory.
    QTemporaryDir directory;
    ScriptedMessagePresenter messages;
    std::unique_ptr<TraceListBox> list;
    std::vector<std::string> titles;
    std::vector<std::string> nextNames;
};

TEST_F(LogSavingTest, saveWritesEveryRowAndLaterSavesReuseTheName)
{
    addComments(*list, 3);
    nextNames = {path("trace.log")};
    ASSERT_TRUE(list->saveToFile(true));
    EXPECT_EQ(titles, std::vector<std::string>{"Save Trace Log"});
    EXPECT_EQ(readFile(path("trace.log")), linesOf(0, 2));
    EXPECT_FALSE(list->traceModel().modified());
    EXPECT_EQ(list->traceModel().logFile().name(), path("trace.log"));

    list->add(std::make_unique<TraceComment>("fourth"));
    EXPECT_TRUE(list->traceModel().modified());
    // The queue is empty by now, so another question would count as a cancel and make this save
    // fail.
    ASSERT_TRUE(list->saveToFile(true));
    EXPECT_EQ(titles.size(), 1u) << "Save with a chosen name asks no more";
    EXPECT_EQ(readFile(path("trace.log")), linesOf(0, 3));
}

TEST_F(LogSavingTest, saveAsAlwaysAsksAndMovesToTheNewFile)
{
    addComments(*list, 2);
    nextNames = {path("first.log"), path("second.log")};
    ASSERT_TRUE(list->saveToFile(true));
    list->add(std::make_unique<TraceComment>("third"));
    // Passing false asks although a name is stored. The first file keeps its two rows and the
    // second gets three.
    ASSERT_TRUE(list->saveToFile(false));
    EXPECT_EQ(titles, (std::vector<std::string>{"Save Trace Log", "Save Trace Log As"}));
    EXPECT_EQ(readFile(path("first.log")), linesOf(0, 1));
    EXPECT_EQ(readFile(path("second.log")), linesOf(0, 2));
    EXPECT_EQ(list->traceModel().logFile().name(), path("second.log"));
}

TEST_F(LogSavingTest, cancellingTheDialogSavesNothing)
{
    addComments(*list, 2);
    EXPECT_FALSE(list->saveToFile(true));
    EXPECT_FALSE(list->setSavingToFile(true));
    EXPECT_FALSE(list->savingToFile());
    EXPECT_TRUE(list->traceModel().modified());
    EXPECT_TRUE(list->traceModel().logFile().name().empty());
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(LogSavingTest, saveToFileWritesTheListThenAppendsEveryEventButNotTheNotices)
{
    nextNames = {path("live.log")};
    ASSERT_TRUE(list->setSavingToFile(true));
    EXPECT_EQ(titles, std::vector<std::string>{"Save Trace Log As"});
    EXPECT_EQ(readFile(path("live.log")), "") << "an empty list saves an empty file";

    // With room for 20 rows, the list has to drop old ones while 40 events arrive. The file must
    // hold all 40 and no deletion notice, so expected is built from the events and not from the
    // rows that remain.
    list->traceModel().setLimit(20);
    std::string expected;
    for (int i = 1; i <= 30; ++i) {
        auto event = std::make_unique<TraceComment>("event " + std::to_string(i));
        // The line is taken before add(), because the move gives the event away.
        expected += event->getLine() + "\r\n";
        list->add(std::move(event));
    }
    std::thread producer([&] {
        for (int i = 31; i <= 40; ++i) {
            auto event = std::make_unique<TraceComment>("event " + std::to_string(i));
            expected += event->getLine() + "\r\n";
            list->add(std::move(event));
        }
    });
    producer.join();
    // The join ends the producer's use of expected; settle() then lets the GUI thread take in the
    // events posted to it.
    settle();
    EXPECT_EQ(readFile(path("live.log")), expected);

    EXPECT_TRUE(list->setSavingToFile(false));
    list->add(std::make_unique<TraceComment>("not saved"));
    EXPECT_EQ(readFile(path("live.log")), expected);
}

TEST_F(LogSavingTest, appendingContinuesIntoTheFileThatSaveReplaced)
{
    nextNames = {path("live.log")};
    ASSERT_TRUE(list->setSavingToFile(true));
    list->add(std::make_unique<TraceComment>("before save"));
    ASSERT_TRUE(list->saveToFile(true));
    list->add(std::make_unique<TraceComment>("after save"));
    EXPECT_EQ(readFile(path("live.log")), linesOf(0, 1));
}

TEST_F(LogSavingTest, appendingMakesTheFileAgainWhenItWasMovedAway)
{
    nextNames = {path("live.log")};
    ASSERT_TRUE(list->setSavingToFile(true));
    list->add(std::make_unique<TraceComment>("before the move"));
    ASSERT_TRUE(
        QFile::rename(QString::fromStdString(path("live.log")), QString::fromStdString(path("old.log"))));
    // The append must go by name and not to the moved file: row 0 stays in old.log and row 1
    // starts a new live.log.
    list->add(std::make_unique<TraceComment>("after the move"));
    EXPECT_EQ(readFile(path("old.log")), linesOf(0, 0));
    EXPECT_EQ(readFile(path("live.log")), linesOf(1, 1));
}

TEST_F(LogSavingTest, unwritableFileReportsTheSystemErrorAndKeepsTheStoredName)
{
    addComments(*list, 2);
    nextNames = {path("missing/dir/trace.log")};
    EXPECT_FALSE(list->saveToFile(true));

    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, "Trace Log file open failed");
    EXPECT_EQ(messages.shown()[0].type & MB_ICON_MASK, static_cast<unsigned>(MB_ICONSTOP));
    // The failure is itself logged: two comments plus the error make three rows, with the error at
    // row 2.
    ASSERT_EQ(list->rowCount(), 3);
    const auto* error = dynamic_cast<const TraceFormatMessage*>(list->eventAt(2));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text, std::strerror(ENOENT));
    EXPECT_TRUE(list->traceModel().logFile().name().empty());
    EXPECT_TRUE(list->traceModel().modified());
}

// A write that fails half-way (here: the file size limit) must leave the earlier file whole.
TEST_F(LogSavingTest, failedWriteLeavesTheEarlierFileIntact)
{
    addComments(*list, 3);
    nextNames = {path("trace.log")};
    ASSERT_TRUE(list->saveToFile(true));
    const std::string saved = readFile(path("trace.log"));
    addComments(*list, 200, "longer ");

    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it lets the write fail with EFBIG instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // Room for the saved file plus 100 bytes, far too little for 200 more lines. Lowering just the
    // soft limit allows it to be raised again afterwards.
    small.rlim_cur = saved.size() + 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool result = list->saveToFile(true);
    // The limit covers the whole process, so it is lifted before the checks, which may print or
    // return early.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(result);
    EXPECT_EQ(readFile(path("trace.log")), saved);
    const auto* error = dynamic_cast<const TraceFormatMessage*>(list->eventAt(list->rowCount() - 1));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text, std::strerror(EFBIG));
    EXPECT_TRUE(list->traceModel().modified());
    EXPECT_EQ(QDir(directory.path()).entryList(QDir::Files), QStringList{QStringLiteral("trace.log")})
        << "the half-written temporary file is removed";
}

} // namespace
