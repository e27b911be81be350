// Session recording inside a running KVT: the "RecordFile" setting at start-up, the menu and
// toolbar entry, the status pane, and what reaches the file from the channel and the History.

#include "AppTestSupport.h"

#include "app/CKVTApp.h"
#include "app/CMainFrame.h"
#include "app/ProcessModel.h"
#include "gui/GuiDefinition.h"
#include "gui/Item.h"
#include "recording/SqliteStatement.h"
#include "session/RecordingControls.h"
#include "tracelog/HistoryLogLink.h"
#include "tracelog/TraceComment.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QRegularExpression>
#include <QToolBar>

#include <sqlite3.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

testing::Environment* const qtEnvironment = testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

std::vector<std::string> rowsOf(const std::string& path, const std::string& sql)
{
    sqlite3* database = nullptr;
    std::vector<std::string> result;
    if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        SqliteStatement statement(database, sql);
        while (statement.step() == SQLITE_ROW) {
            std::string row;
            for (int column = 0; column < statement.columnCount(); ++column)
                row += (column > 0 ? "|" : "") + statement.columnText(column);
            result.push_back(row);
        }
    }
    sqlite3_close(database);
    return result;
}

std::string fileText(const QString& path)
{
    std::ifstream file(path.toStdString(), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool contains(const std::vector<std::string>& rows, const std::string& wanted)
{
    return std::find(rows.begin(), rows.end(), wanted) != rows.end();
}

// One start-up per process (the definition, channel thread and logs are singletons).
TEST(RecordingTest, recordFileSettingRecordsChannelDeliveriesColoursAndHistoryWithoutOverwriting)
{
    WorkingDirectory directory;
    // The simulation is slowed to a crawl, so that the test is the only one delivering.
    directory.write("KVT.ini", settingsText("SingleProcess", "Simulation",
                                            "  <GuiDefinitionFile>pages.xml</GuiDefinitionFile>\n"
                                            "  <SimulationInterval>1000000</SimulationInterval>\n"
                                            "  <RecordFile>drive-%Y.kvtrec</RecordFile>\n"));
    directory.copyFixture("three_pages.xml", "pages.xml");
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const QString taken = QString("drive-%1.kvtrec").arg(local.tm_year + 1900);
    const QString recording = QString("drive-%1-2.kvtrec").arg(local.tm_year + 1900);
    directory.write(taken, "an earlier drive");

    ScriptedMessagePresenter presenter;
    CKVTApp app;
    ASSERT_TRUE(app.initInstance());
    CMainFrame* frame = app.mainFrame();
    RecordingControls* controls = frame->recordingControls();
    ASSERT_TRUE(controls->isRecording()) << (presenter.texts().empty() ? "" : presenter.texts()[0]);
    EXPECT_EQ(controls->recorder().writer().path(), recording.toStdString());
    EXPECT_EQ(fileText(directory.path() + "/" + taken), "an earlier drive");

    // The entry is in the File menu and on the toolbar, checked while recording.
    QAction* record = controls->action();
    EXPECT_TRUE(record->isChecked());
    EXPECT_TRUE(frame->menuBar()->actions().front()->menu()->actions().contains(record));
    EXPECT_TRUE(frame->findChild<QToolBar*>()->actions().contains(record));

    KVTChannel* channel = getChannel();
    channel->setInt64("RxLev", 42, -1);
    channel->setText("NC_RxLev", "x", 2);
    channel->setText("NoSuchItem", "dropped by the display", -1);
    channel->endUpdate();
    channel->setTextColor("RxLev", -1, "255,0,0");
    channel->traceLog("note %d", 5);
    ASSERT_TRUE(eventually([&] { return controls->recorder().writer().committedRows() >= 5; }, 5000ms));
    EXPECT_TRUE(controls->statusPane()->isVisible());
    EXPECT_TRUE(eventually([&] { return controls->statusPane()->text() == controls->statusText(); }, 3000ms));
    EXPECT_TRUE(QRegularExpression("^REC 00:00:0\\d  \\d+ rows$").match(controls->statusText()).hasMatch())
        << controls->statusText().toStdString();

    // A row another thread hands to the History just before the end is taken into the file,
    // although the GUI thread has not yet run the queued hand-over.
    std::thread([] { theHistoryLog.add(std::make_unique<TraceComment>("handed over at the end")); }).join();
    record->trigger(); // ends the recording
    EXPECT_FALSE(controls->isRecording());
    EXPECT_FALSE(record->isChecked());
    EXPECT_FALSE(controls->statusPane()->isVisible());

    const std::string path = (directory.path() + "/" + recording).toStdString();
    EXPECT_EQ(rowsOf(path, "SELECT kvt_version, backend, gui_definition_file FROM session"),
              std::vector<std::string>{"1.8.2|Simulation|pages.xml"});
    EXPECT_EQ(rowsOf(path, "SELECT gui_definition_text FROM session"),
              std::vector<std::string>{fileText(QStringLiteral(KVT_TEST_DATA "/app/three_pages.xml"))});
    EXPECT_EQ(rowsOf(path, "SELECT full_name, value FROM value_named ORDER BY seq"),
              (std::vector<std::string>{"RxLev|42", "NC_RxLev[2]|x", "NoSuchItem|dropped by the display"}));
    EXPECT_TRUE(contains(rowsOf(path, "SELECT last_value FROM update_end"), "3"))
        << "the channel's update end after the third value";
    EXPECT_EQ(
        rowsOf(path, "SELECT full_name, target, rgb, source FROM colour JOIN item ON item.id = colour.item"),
        std::vector<std::string>{"RxLev|text|#ff0000|backend"});
    const std::vector<std::string> history = rowsOf(path, "SELECT kind, text FROM history ORDER BY seq");
    EXPECT_TRUE(contains(history, "Note|note 5")) << history.size();
    EXPECT_TRUE(contains(history, "Comment|Recording session to " + recording.toStdString()));
    EXPECT_TRUE(contains(history, "Comment|BackendSimulation::initialize()"));
    EXPECT_TRUE(contains(history, "Comment|handed over at the end"));

    // A file chosen for a new recording that exists already is refused with a message.
    EXPECT_FALSE(controls->startRecording(directory.path() + "/" + taken));
    ASSERT_EQ(presenter.texts().size(), 1u);
    EXPECT_NE(presenter.texts()[0].find("Cannot record to"), std::string::npos) << presenter.texts()[0];
    EXPECT_FALSE(record->isChecked());
    EXPECT_EQ(fileText(directory.path() + "/" + taken), "an earlier drive");

    frame->close();
    EXPECT_TRUE(eventually([&] { return !frame->isVisible(); }, 5000ms));
}

} // namespace
