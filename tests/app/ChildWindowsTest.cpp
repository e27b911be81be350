#include "AppTestSupport.h"

#include "app/CChildFrame.h"
#include "app/CMainFrame.h"
#include "app/MdiTabBar.h"
#include "gui/GuiDefinition.h"
#include "gui/GuiDefinitionLoader.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include <string>

namespace {

testing::Environment* const qtEnvironment = testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

QList<QMdiSubWindow*> pagesTitled(GuiDefinition& definition, const QStringList& titles)
{
    std::string xml = "<GuiDefinition>";
    for (const QString& title : titles)
        xml += "<Page title=\"" + title.toStdString() +
               "\"><TextItem item_id=\"X\" row=\"0\" column=\"0\"/></Page>";
    xml += "</GuiDefinition>";
    GuiDefinitionLoader loader(definition);
    QList<QMdiSubWindow*> frames;
    if (loader.loadBuffer(xml.data(), xml.size(), "pages.xml") == nullptr)
        return frames;
    for (qsizetype page = 0; page < titles.size(); ++page)
        frames.append(new CChildFrame(definition));
    return frames;
}

// Children added together come in as if shown one after the other: every one visible, enabled
// and titled, each with its tab, the last one active.
TEST(ChildWindowsTest, childrenAddedTogetherAreShownTitledEnabledAndTheLastIsActive)
{
    GuiDefinition definition;
    CMainFrame frame;
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    const QStringList titles{"Serving Cell", "Neighbours", "GPRS"};
    const QList<QMdiSubWindow*> windows = pagesTitled(definition, titles);
    ASSERT_EQ(windows.size(), 3);
    frame.addChildWindows(windows);

    for (qsizetype page = 0; page < windows.size(); ++page) {
        EXPECT_TRUE(windows[page]->isVisible()) << page;
        EXPECT_TRUE(windows[page]->isEnabled()) << page;
        EXPECT_EQ(windows[page]->windowTitle(), titles[page]);
        EXPECT_EQ(frame.tabBar()->tabText(int(page)), titles[page]);
    }
    EXPECT_EQ(frame.mdiArea()->activeSubWindow(), windows.back());
    EXPECT_EQ(frame.tabBar()->currentIndex(), 2);
}

// The close keys close the active child, also after the children's own menus stopped
// registering them.
TEST(ChildWindowsTest, closeKeysCloseTheActiveChild)
{
    GuiDefinition definition;
    CMainFrame frame;
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    const QList<QMdiSubWindow*> windows = pagesTitled(definition, {"One", "Two", "Three"});
    ASSERT_EQ(windows.size(), 3);
    frame.addChildWindows(windows);
    frame.activateWindow();
    frame.mdiArea()->setActiveSubWindow(windows[1]);

    QTest::keyClick(frame.mdiArea()->activeSubWindow()->widget(), Qt::Key_F4, Qt::ControlModifier);
    QCoreApplication::processEvents();
    const QList<QMdiSubWindow*> left = frame.mdiArea()->subWindowList();
    EXPECT_EQ(left.size(), 2);
    EXPECT_FALSE(left.contains(windows[1]));
    EXPECT_EQ(frame.tabBar()->count(), 2);
}

// The frame's title names the active page: "KVT - page" while it is restored, "KVT - [page]"
// while it is maximised, "KVT" alone with no child, whatever Qt shows for a maximised child.
TEST(ChildWindowsTest, frameTitleNamesTheActivePageRestoredOrMaximised)
{
    GuiDefinition definition;
    CMainFrame frame;
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    EXPECT_EQ(frame.windowTitle(), "KVT");
    const QList<QMdiSubWindow*> windows = pagesTitled(definition, {"Serving Cell", "GPRS"});
    ASSERT_EQ(windows.size(), 2);
    frame.addChildWindows(windows);
    const auto titleBecomes = [&frame](const QString& title) {
        return eventually([&] { return frame.windowTitle() == title; }, 2000ms);
    };
    EXPECT_TRUE(titleBecomes("KVT - GPRS")) << frame.windowTitle().toStdString();

    windows[1]->showMaximized();
    EXPECT_TRUE(titleBecomes("KVT - [GPRS]")) << frame.windowTitle().toStdString();
    frame.mdiArea()->setActiveSubWindow(windows[0]); // the next child comes maximised too
    EXPECT_TRUE(titleBecomes("KVT - [Serving Cell]")) << frame.windowTitle().toStdString();
    windows[0]->showNormal();
    EXPECT_TRUE(titleBecomes("KVT - Serving Cell")) << frame.windowTitle().toStdString();
    windows[0]->setWindowTitle("Serving");
    EXPECT_TRUE(titleBecomes("KVT - Serving")) << frame.windowTitle().toStdString();

    frame.mdiArea()->closeAllSubWindows();
    EXPECT_TRUE(titleBecomes("KVT")) << frame.windowTitle().toStdString();
}

// A page title as long as a text may be costs no more on the frame than one of a tab's length: the frame
// shows the tab's text, the accessible name keeps the whole title.
TEST(ChildWindowsTest, aLongPageTitleIsCutOnTheFrameAndKeptInTheName)
{
    GuiDefinition definition;
    const QString longest(60000, QChar('t'));
    const QList<QMdiSubWindow*> windows = pagesTitled(definition, {longest});
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows[0]->windowTitle(), MdiTabBar::tabTextFor(longest));
    EXPECT_EQ(windows[0]->windowTitle().size(), MdiTabBar::kMaximumTabTextLength);
    EXPECT_EQ(windows[0]->accessibleName(), longest);
    delete windows[0];
}

} // namespace
