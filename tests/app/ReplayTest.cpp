// The "Replay" backend playing a recording into the pages of a running KVT: the items receive
// the recorded values in order and at the recorded pace.

#include "AppTestSupport.h"

#include "app/CKVTApp.h"
#include "app/CMainFrame.h"
#include "gui/GuiDefinition.h"
#include "gui/Item.h"
#include "recording/RecordingWriter.h"
#include "tracelog/CLogWindowView.h"
#include "tracelog/HistoryLogLink.h"
#include "tracelog/TraceListBox.h"

#include <sqlite3.h>

namespace {

testing::Environment* const qtEnvironment = testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

// The value of the first matching item; index -1 is used for the scalar items. "<no item>" keeps
// an item missing from the pages apart from one that is still empty.
std::string valueOf(const std::string& itemId, int index)
{
    const std::vector<Item*> items = GuiDefinition::instance().findItems(itemId, index);
    return items.empty() ? std::string("<no item>") : items.front()->getValue();
}

// Matches part of the shown text, so whatever else a row shows around the message does not matter.
// Rows come back in list order.
std::vector<std::string> historyRowsContaining(const std::string& text)
{
    std::vector<std::string> rows;
    TraceListBox* list = theHistoryLog.view()->list();
    for (int row = 0; row < list->rowCount(); ++row) {
        if (list->shownText(row).find(text) != std::string::npos)
            rows.push_back(list->shownText(row));
    }
    return rows;
}

TEST(ReplayTest, replayBackendPlaysTheRecordingIntoThePagesAtItsPace)
{
    WorkingDirectory directory;
    const std::string recording = (directory.path() + "/drive.kvtrec").toStdString();
    {
        // The writer stamps the values with its own clock, microseconds apart in practice. It is
        // stopped before the file is opened with SQLite, which then sets the times the test needs.
        RecordingWriter writer;
        ASSERT_TRUE(writer.start(recording, SessionFacts{}));
        writer.appendValue("RxLev", -1, "55");
        writer.appendValue("NC_RxLev", 2, "7");
        writer.appendValue("RxLev", -1, "66");
        writer.stop();
    }
    // The recorded times: 0.1 s, 0.2 s and 1.6 s after the start.
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(recording.c_str(), &database), SQLITE_OK);
    // The rows are numbered from 1 in the order they were appended, so seq 3, the second RxLev
    // value, falls to the ELSE branch and gets 1.6 s.
    ASSERT_EQ(sqlite3_exec(database,
                           "UPDATE value SET t_us = CASE seq WHEN 1 THEN 100000 WHEN 2 THEN 200000 "
                           "ELSE 1600000 END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(database);

    directory.write("KVT.ini", settingsText("SingleProcess", "Replay",
                                            "  <GuiDefinitionFile>pages.xml</GuiDefinitionFile>\n"
                                            "  <ReplayFile>drive.kvtrec</ReplayFile>\n"));
    directory.copyFixture("three_pages.xml", "pages.xml");
    ScriptedMessagePresenter presenter;
    CKVTApp app;
    ASSERT_TRUE(app.initInstance());
    // The longer limit leaves room for the start of the channel thread and the opening of the
    // recording, on top of the 0.1 s before the first value.
    ASSERT_TRUE(eventually([] { return valueOf("RxLev", -1) == "55"; }, 5000ms)) << valueOf("RxLev", -1);
    ASSERT_TRUE(eventually([] { return valueOf("NC_RxLev", 2) == "7"; }, 2000ms));
    // At the recorded pace the last value comes about 1.4 s after the second.
    EXPECT_EQ(valueOf("RxLev", -1), "55");
    // The check above fails for a player that ignores the recorded times, as RxLev would already
    // be "66" by then. The limit of 3 s here leaves slack over the gap of 1.4 s.
    ASSERT_TRUE(eventually([] { return valueOf("RxLev", -1) == "66"; }, 3000ms));
    EXPECT_TRUE(eventually([] { return !historyRowsContaining("Replay finished").empty(); }, 2000ms));
    // Exactly one row, so a replay announced or started twice is noticed too.
    EXPECT_EQ(historyRowsContaining("Replaying drive.kvtrec").size(), 1u);
    EXPECT_TRUE(presenter.texts().empty());

    // The window may stay open until the channel thread has ended, so the test waits for it to
    // disappear before `app` is destroyed.
    app.mainFrame()->close();
    EXPECT_TRUE(eventually([&] { return !app.mainFrame()->isVisible(); }, 5000ms));
}

} // namespace
