// A session recorded by a real KVT (ScriptedRecordingKvt: values, backend colours and a backend
// message sent through the channel) played back by the "Replay" backend: the History of the
// replay holds the recorded value rows and threshold rows once each, and the items get the
// colours the backend sent again.

#include "AppTestSupport.h"
#include "RecordingRows.h"

#include "app/CKVTApp.h"
#include "app/CMainFrame.h"
#include "gui/GuiDefinition.h"
#include "gui/Item.h"
#include "tracelog/CLogWindowView.h"
#include "tracelog/HistoryLogLink.h"
#include "tracelog/TraceHistory.h"
#include "tracelog/TraceListBox.h"
#include "tracelog/TraceListModel.h"
#include "tracelog/TraceNote.h"

#include <QProcess>

namespace {

testing::Environment* const qtEnvironment = testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

// The texts of the replay's History rows of one kind, in order.
template <typename Kind> std::vector<std::string> replayedRows()
{
    std::vector<std::string> rows;
    const TraceListModel& model = theHistoryLog.view()->list()->traceModel();
    for (int row = 0; row < model.rowCount(); ++row) {
        const TraceEvent* event = model.eventAt(row);
        if (dynamic_cast<const Kind*>(event) != nullptr &&
            (std::is_same_v<Kind, TraceHistory> || dynamic_cast<const TraceHistory*>(event) == nullptr))
            rows.push_back(static_cast<const TraceComment*>(event)->text);
    }
    return rows;
}

Item& itemOf(const std::string& itemId)
{
    return *GuiDefinition::instance().findItems(itemId, -1).front();
}

class ReplayRecordedSession : public testing::Test {
  protected:
    void SetUp() override
    {
        const QDir examples(QStringLiteral(KVT_SOURCE_DIR "/examples"));
        QDir(directory_.path()).mkdir("live");
        for (const QString& name : {QString("KVTGuiDefinition.xml"), QString("KVTGuiDefinition.xsd")}) {
            ASSERT_TRUE(QFile::copy(examples.filePath(name), directory_.path() + "/" + name));
            ASSERT_TRUE(QFile::copy(examples.filePath(name), directory_.path() + "/live/" + name));
        }
        // The simulation crawls, so that only the scripted deliveries are recorded.
        directory_.write("live/KVT.ini", settingsText("SingleProcess", "Simulation",
                                                      "  <SimulationInterval>1000000</SimulationInterval>\n"
                                                      "  <RecordFile>live.kvtrec</RecordFile>\n"));
        QProcess live;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_CONFIG_HOME", directory_.path() + "/config");
        live.setProcessEnvironment(environment);
        live.setWorkingDirectory(directory_.path() + "/live");
        live.setProcessChannelMode(QProcess::ForwardedChannels);
        live.start(QStringLiteral(SCRIPTED_RECORDING_KVT), {});
        ASSERT_TRUE(live.waitForFinished(30000));
        ASSERT_EQ(live.exitCode(), 0);
        recording_ = (directory_.path() + "/live/live.kvtrec").toStdString();
    }

    WorkingDirectory directory_;
    std::string recording_;
};

TEST_F(ReplayRecordedSession, replayHoldsTheLiveValueRowsOnceAndResendsBackendColours)
{
    const std::vector<std::string> liveValueRows =
        recordingRows(recording_, "SELECT text FROM history WHERE kind = 'History' ORDER BY seq");
    ASSERT_EQ(liveValueRows,
              (std::vector<std::string>{"ARFCN = 10", "LAC = 100", "ARFCN = 11", "LAC = 101", "ARFCN = 12"}));
    const std::vector<std::string> liveThresholdRows = recordingRows(
        recording_, "SELECT text FROM history WHERE kind = 'Note' AND text LIKE 'Item %' ORDER BY seq");
    ASSERT_EQ(liveThresholdRows.size(), 2u); // RxLev entered and left its range
    ASSERT_EQ(recordingRows(recording_, "SELECT count(*) FROM colour WHERE source = 'threshold'"),
              std::vector<std::string>{"2"});

    directory_.write(
        "KVT.ini", settingsText("SingleProcess", "Replay", "  <ReplayFile>live/live.kvtrec</ReplayFile>\n"));
    ScriptedMessagePresenter presenter;
    CKVTApp app;
    ASSERT_TRUE(app.initInstance());
    const COLORREF rxLevBackground = itemOf("RxLev").getBackgroundColor();
    ASSERT_TRUE(eventually(
        [] {
            const std::vector<std::string> comments = replayedRows<TraceComment>();
            return std::find(comments.begin(), comments.end(), "Replay finished") != comments.end();
        },
        10000ms));

    EXPECT_EQ(replayedRows<TraceHistory>(), liveValueRows);
    EXPECT_EQ(replayedRows<TraceNote>(), liveThresholdRows); // the backend's message is not added again
    EXPECT_EQ(itemOf("LAC").getTextColor(), RGB(0, 128, 0));
    EXPECT_EQ(itemOf("ARFCN").getBackgroundColor(), RGB(255, 255, 0));
    EXPECT_EQ(itemOf("ARFCN").getTextColor(), RGB(0, 0, 255));
    // The threshold coloured RxLev and gave its colour back, in the replay as live.
    EXPECT_EQ(itemOf("RxLev").getBackgroundColor(), rxLevBackground);
    EXPECT_EQ(itemOf("ARFCN").getValue(), "12");
    EXPECT_TRUE(presenter.texts().empty());

    app.mainFrame()->close();
    EXPECT_TRUE(eventually([&] { return !app.mainFrame()->isVisible(); }, 5000ms));
}

} // namespace
