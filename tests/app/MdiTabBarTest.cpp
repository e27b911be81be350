#include "AppTestSupport.h"

#include "app/MdiTabBar.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>

#include <vector>

namespace {

testing::Environment* const qtEnvironment = testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

// A main window's centre: the tab bar above an MDI area, with `pages` child windows.
class ManyPages : public testing::Test {
  protected:
    static constexpr int pages = 1000;

    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&centre);
        layout->addWidget(tabs);
        layout->addWidget(area);
        centre.resize(1024, 768);
        // Disabled while they come in, as the main frame adds its pages: every enabled child
        // that shows is activated, and each activation walks all the children already there.
        for (int page = 0; page < pages; ++page)
            windows.push_back(addWindow(QString("Page %1").arg(page), false));
        centre.show();
        for (QMdiSubWindow* window : windows)
            window->setEnabled(true);
    }

    QMdiSubWindow* addWindow(const QString& title, bool enabled = true)
    {
        auto* window = new QMdiSubWindow;
        window->setEnabled(enabled);
        window->setWidget(new QWidget);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(title);
        area->addSubWindow(window);
        window->show();
        tabs->addWindow(window);
        return window;
    }

    // Every tab shows its window's title, in the windows' order, and maps back to its window.
    void expectTabsMatch(const std::vector<QMdiSubWindow*>& expected) const
    {
        ASSERT_EQ(tabs->count(), static_cast<int>(expected.size()));
        for (int tab = 0; tab < tabs->count(); ++tab) {
            ASSERT_EQ(tabs->windowAt(tab), expected[tab]) << tab;
            ASSERT_EQ(tabs->tabOf(expected[tab]), tab) << tab;
            ASSERT_EQ(tabs->tabText(tab), expected[tab]->windowTitle()) << tab;
        }
    }

    QWidget centre;
    QMdiArea* area = new QMdiArea;
    MdiTabBar* tabs = new MdiTabBar(area, nullptr);
    std::vector<QMdiSubWindow*> windows;
};

TEST_F(ManyPages, tabsFollowTheWindowsInOrderThroughActivationRetitlingAndClosing)
{
    expectTabsMatch(windows);
    EXPECT_TRUE(tabs->isVisible());

    // Activating a window selects its tab; clicking a tab activates its window.
    area->setActiveSubWindow(windows[700]);
    EXPECT_EQ(tabs->currentIndex(), 700);
    tabs->setCurrentIndex(3);
    EXPECT_EQ(area->activeSubWindow(), windows[3]);

    // A new title changes that tab only.
    windows[42]->setWindowTitle("Renamed");
    EXPECT_EQ(tabs->tabText(42), "Renamed");
    EXPECT_EQ(tabs->tabText(41), "Page 41");

    // Closing windows drops their tabs; the others keep their order and their mapping.
    for (int page : {999, 500, 0}) {
        delete windows[page];
        windows.erase(windows.begin() + page);
    }
    expectTabsMatch(windows);
    area->setActiveSubWindow(windows[600]);
    EXPECT_EQ(tabs->currentIndex(), 600);
    EXPECT_EQ(tabs->windowAt(tabs->currentIndex()), windows[600]);

    // A window added later gets the last tab.
    windows.push_back(addWindow("Late"));
    expectTabsMatch(windows);
}

TEST_F(ManyPages, longTitlesAreCutOnTheTabWhileTheWindowKeepsItsTitle)
{
    const QString megabyte(1 << 20, QChar('t'));
    windows[5]->setWindowTitle(megabyte);
    EXPECT_EQ(windows[5]->windowTitle(), megabyte);
    const QString text = tabs->tabText(5);
    EXPECT_EQ(text.size(), MdiTabBar::kMaximumTabTextLength);
    EXPECT_TRUE(text.endsWith(QChar(0x2026)));
    EXPECT_TRUE(megabyte.startsWith(text.chopped(1)));
    EXPECT_LT(tabs->tabToolTip(5).size(), megabyte.size());

    struct CutCase {
        QString title;
        QString expected;
    };
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\xB6"); // one character, two UTF-16 units
    const CutCase cases[] = {
        {QString(256, 'a'), QString(256, 'a')},
        {QString(257, 'a'), QString(255, 'a') + QChar(0x2026)},
        {QString(254, 'a') + emoji + "b", QString(254, 'a') + QChar(0x2026)},
        {"", ""},
    };
    for (const CutCase& cut : cases)
        EXPECT_EQ(MdiTabBar::tabTextFor(cut.title), cut.expected) << cut.title.size();
}

TEST(MdiTabBarTest, hiddenWithoutWindowsAndShownWithTheFirst)
{
    QWidget centre;
    auto* area = new QMdiArea;
    auto* tabs = new MdiTabBar(area, nullptr);
    auto* layout = new QVBoxLayout(&centre);
    layout->addWidget(tabs);
    layout->addWidget(area);
    centre.show();
    EXPECT_FALSE(tabs->isVisible());
    auto* window = area->addSubWindow(new QWidget);
    window->show();
    tabs->addWindow(window);
    tabs->addWindow(window);
    EXPECT_EQ(tabs->count(), 1);
    EXPECT_TRUE(tabs->isVisible());
    delete window;
    EXPECT_EQ(tabs->count(), 0);
    EXPECT_FALSE(tabs->isVisible());
}

} // namespace
