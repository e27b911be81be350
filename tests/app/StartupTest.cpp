#include "AppTestSupport.h"

#include "app/CAboutDlg.h"
#include "app/CChildFrame.h"
#include "app/CKVTApp.h"
#include "app/CMainFrame.h"
#include "app/MdiTabBar.h"
#include "app/ProcessModel.h"
#include "app/SingleProcessModel.h"
#include "gui/GuiDefinition.h"
#include "gui/Item.h"
#include "tracelog/CLogWindowView.h"
#include "tracelog/HistoryLogLink.h"
#include "tracelog/KVTLogFrame.h"
#include "tracelog/TraceListBox.h"

#include <QAction>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <set>

namespace {

testing::Environment* const qtEnvironment = testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

std::string valueOf(const std::string& itemId, int index)
{
    const std::vector<Item*> items = GuiDefinition::instance().findItems(itemId, index);
    return items.empty() ? std::string("<no item>") : items.front()->getValue();
}

bool historyHasRow(const std::string& text)
{
    TraceListBox* list = theHistoryLog.view()->list();
    for (int row = 0; row < list->rowCount(); ++row) {
        if (list->shownText(row).find(text) != std::string::npos)
            return true;
    }
    return false;
}

QAction* actionWithText(CMainFrame* frame, const QString& prefix)
{
    for (QAction* action : frame->findChildren<QAction*>()) {
        if (action->text().startsWith(prefix))
            return action;
    }
    return nullptr;
}

// One start-up per process: the definition, the channel thread and the logs are singletons,
// so this test walks through the life of one run, from start-up to the close.
TEST(StartupTest, threePageDefinitionRunsFromStartUpToTheTwoPhaseClose)
{
    WorkingDirectory directory;
    directory.write("KVT.ini", settingsText("SingleProcess", "Simulation",
                                            "  <GuiDefinitionFile>pages.xml</GuiDefinitionFile>\n"
                                            "  <SimulationInterval>40</SimulationInterval>\n"));
    directory.copyFixture("three_pages.xml", "pages.xml");
    ScriptedMessagePresenter presenter;
    CKVTApp app;
    ASSERT_TRUE(app.initInstance()) << (presenter.texts().empty() ? "" : presenter.texts()[0]);
    EXPECT_TRUE(presenter.texts().empty());
    CMainFrame* frame = app.mainFrame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    EXPECT_EQ(frame->replayBar(), nullptr); // only a replay has the replay bar
    QStringList fileEntries;
    for (QAction* entry : frame->menuBar()->actions().value(0)->menu()->actions())
        fileEntries.append(entry->text());
    EXPECT_EQ(fileEntries.mid(0, 3),
              QStringList({"&Record Session...", "&Open Recording...", "&Export Recording..."}));

    // Three page windows in page order, then the History window, which was maximised; activating
    // the first page passes the maximised state on to it, as in any MDI program.
    const QList<QMdiSubWindow*> windows = frame->mdiArea()->subWindowList(QMdiArea::CreationOrder);
    ASSERT_EQ(windows.size(), 4);
    const QStringList titles{"Alpha", "Beta", "Gamma"};
    for (int page = 0; page < 3; ++page) {
        EXPECT_NE(dynamic_cast<CChildFrame*>(windows[page]), nullptr);
        EXPECT_EQ(windows[page]->windowTitle(), titles[page]);
    }
    ASSERT_NE(dynamic_cast<KVTLogFrame*>(windows[3]), nullptr);
    EXPECT_EQ(frame->mdiArea()->activeSubWindow(), windows[0]);
    EXPECT_TRUE(windows[0]->isMaximized());

    // One tab per window, the active one selected; a click activates, a double click maximises.
    MdiTabBar* tabs = frame->tabBar();
    ASSERT_TRUE(tabs->isVisible());
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(tabs->tabText(3), windows[3]->windowTitle());
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    EXPECT_EQ(frame->mdiArea()->activeSubWindow(), windows[2]);
    frame->mdiArea()->setActiveSubWindow(windows[1]);
    EXPECT_EQ(tabs->currentIndex(), 1);
    windows[1]->showNormal();
    QTest::mouseDClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    EXPECT_TRUE(windows[1]->isMaximized());

    // Values flow: the scalar item changes, a neighbour vector receives indexes 0 to 4 only.
    std::set<std::string> seen;
    EXPECT_TRUE(eventually(
        [&] {
            seen.insert(valueOf("RxLev", -1));
            return seen.size() >= 4;
        },
        5000ms));
    EXPECT_TRUE(eventually([] { return !valueOf("NC_RxLev", 4).empty(); }, 2000ms));
    EXPECT_EQ(valueOf("NC_RxLev", 5), "");
    EXPECT_TRUE(historyHasRow("Start Logger"));
    EXPECT_TRUE(historyHasRow("BackendSimulation::initialize()"));

    // Ctrl+L switches the Debug Log and its menu text.
    QAction* logger = actionWithText(frame, "Show Logger");
    ASSERT_NE(logger, nullptr);
    EXPECT_EQ(logger->shortcut(), QKeySequence("Ctrl+L"));
    logger->trigger();
    EXPECT_TRUE(logger->text().startsWith("Hide Logger")) << logger->text().toStdString();
    logger->trigger();
    EXPECT_TRUE(logger->text().startsWith("Show Logger"));

    // About shows the version and closes with OK.
    QString aboutText;
    QTimer::singleShot(100, [&aboutText] {
        auto* about = dynamic_cast<CAboutDlg*>(QApplication::activeModalWidget());
        if (about == nullptr)
            return;
        for (QLabel* label : about->findChildren<QLabel*>())
            aboutText += label->text();
        about->accept();
    });
    QAction* aboutAction = actionWithText(frame, "&About KVT");
    ASSERT_NE(aboutAction, nullptr);
    aboutAction->trigger();
    EXPECT_TRUE(eventually([&aboutText] { return !aboutText.isEmpty(); }, 2000ms));
    EXPECT_TRUE(aboutText.contains("KVT Version 1.8.2")) << aboutText.toStdString();

    // The first close keeps the window open with the wait cursor; it closes by itself once the
    // channel thread has ended.
    QElapsedTimer closing;
    closing.start();
    EXPECT_FALSE(frame->close());
    EXPECT_TRUE(frame->isVisible());
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // The thread's finished signal, queued to this thread, ends the wait (a quit posted after a
    // finish that came first is still delivered); the timer bounds it.
    QEventLoop untilFinished;
    QObject::connect(getChannelThread(), &QThread::finished, &untilFinished, &QEventLoop::quit,
                     Qt::QueuedConnection);
    QTimer::singleShot(2500, &untilFinished, &QEventLoop::quit);
    if (!getChannelThread()->hasEnded())
        untilFinished.exec();
    EXPECT_TRUE(getChannelThread()->hasEnded());
    QCoreApplication::processEvents(); // the queued second close
    EXPECT_FALSE(frame->isVisible());
    EXPECT_LT(closing.elapsed(), 2500);
    EXPECT_TRUE(getChannelThread()->hasEnded());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
