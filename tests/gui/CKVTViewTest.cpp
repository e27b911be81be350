/*
 * Exercises the page views against real widgets: which page a view takes, how far it scrolls, when
 * a right click opens the item menu, and how a page is printed. OpenDefinition loads a definition
 * and makes one shown view per page. Changes to items and simulated clicks take effect through
 * queued work, so the tests call settle() before they look at the result.
 */
#include "DisplayTestSupport.h"

#include "gui/GuiPage.h"
#include "gui/TextItem.h"

#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <algorithm>

namespace {

TEST(CKVTView, ViewsTakeThePagesInOrderAndLaterOnesStayEmpty)
{
    OpenDefinition open(fixture("display_pages.xml"), true);
    ASSERT_EQ(open.views.size(), 3u);
    const char* titles[] = {"Serving Cell", "Neighbour Cells", "Identities"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(open.views[i]->windowTitle(), titles[i]);
        EXPECT_EQ(open.views[i]->page(), open.definition.getPages()[i]);
    }
    // A fourth view on a definition with three pages finds none left, and has to cope with a null
    // page and an empty scroll range.
    CKVTView extra(open.definition);
    EXPECT_EQ(extra.page(), nullptr);
    EXPECT_EQ(extra.scrollSize(), QSize(0, 0));
}

TEST(CKVTView, ScrollRangeIsTheLaidOutPage)
{
    OpenDefinition open(fixture("display_pages.xml"), true);
    for (const auto& view : open.views) {
        int right = 0;
        int bottom = 0;
        for (QWidget* control : view->contentWidget()->findChildren<QWidget*>()) {
            if (!control->isHidden()) {
                // QRect::right() is the last column inside the rectangle, so 1 is added to get a
                // width: a control at x = 10 that is 50 wide has right() 59 and needs 60. Hidden
                // controls take no part in the range.
                right = std::max(right, control->geometry().right() + 1);
                bottom = std::max(bottom, control->geometry().bottom() + 1);
            }
        }
        EXPECT_GT(right, 0);
        EXPECT_EQ(view->scrollSize(), QSize(right, bottom)) << view->windowTitle().toStdString();
    }
    // The page's one item is invisible, so nothing is laid out and the range is empty.
    GuiDefinition emptyPage;
    ASSERT_NE(loadText(emptyPage, R"(<GuiDefinition><Page title="e">
        <TextItem item_id="X" row="0" column="0" visible="false"/></Page></GuiDefinition>)"),
              nullptr);
    CKVTView view(emptyPage);
    EXPECT_EQ(view.scrollSize(), QSize(0, 0));
}

// Gives null both when no popup is open and when the open one is not a QMenu.
QMenu* openPopup()
{
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

TEST(CKVTView, RightClickOpensTheItemMenuOnlyOnTextItemsAndActivatesTheWindow)
{
    OpenDefinition open(fixture("display_pages.xml"), true);
    // Declared after open, so the area and the views it takes over are destroyed before the
    // definition they show. release() hands each view on; open.views[0] and open.views[1] are null
    // from then on.
    QMdiArea area;
    QMdiSubWindow* first = area.addSubWindow(open.views[0].release());
    QMdiSubWindow* second = area.addSubWindow(open.views[1].release());
    area.resize(900, 700);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    // The other window is made active first, so that the first one can become active only through
    // the click.
    area.setActiveSubWindow(second);

    auto* firstView = static_cast<CKVTView*>(first->widget());
    QWidget* label = firstView->contentWidget()->childAt(20, 20);
    ASSERT_NE(label, nullptr);
    QTest::mouseClick(label, Qt::RightButton);
    settle();
    EXPECT_EQ(area.activeSubWindow(), first);
    EXPECT_EQ(openPopup(), nullptr);

    area.setActiveSubWindow(second);
    QWidget* edit = open.item("RX_Level_Full")->getWnd();
    QTest::mouseClick(edit, Qt::RightButton, {}, QPoint(5, 5));
    settle();
    EXPECT_EQ(area.activeSubWindow(), first);
    QMenu* menu = openPopup();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions().front()->text(), "add to history");
    EXPECT_EQ(menu->actions().back()->text(), "Chart");
    EXPECT_EQ(menu->pos(), edit->mapToGlobal(QPoint(5, 5)));
    menu->actions().front()->trigger();
    // A menu left open would still be the active popup when the check box is clicked below, where
    // none is expected.
    menu->close();
    EXPECT_TRUE(dynamic_cast<Item*>(open.item("RX_Level_Full"))->addToHistory());

    QWidget* check = open.item("Ciphering")->getWnd();
    QTest::mouseClick(check, Qt::RightButton);
    settle();
    EXPECT_EQ(openPopup(), nullptr);
}

// Width decides the scale and height follows: 400 to 4000 is a factor of 10, so 300 becomes 3000.
// In the second case the factor is 0.5 and the height 150 goes beyond the printable 100 without
// being cut. A snapshot of zero width gives an empty rectangle, as no factor exists.
TEST(CKVTView, SnapshotIsStretchedToThePrintableWidth)
{
    struct Case {
        QSize snapshot;
        QRect printable;
        QRect expected;
    };
    const Case cases[] = {
        {{400, 300}, {0, 0, 4000, 5000}, {0, 0, 4000, 3000}},
        {{400, 300}, {10, 20, 200, 100}, {10, 20, 200, 150}},
        {{0, 300}, {0, 0, 4000, 5000}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CKVTView::snapshotTarget(c.snapshot, c.printable), c.expected);
}

TEST(CKVTView, PrintsTheSnapshotToAPdfFile)
{
    OpenDefinition open(fixture("display_pages.xml"), true);
    open.definition.updateItem("RX_Level_Full", "-85", -1);
    open.definition.setItemBackgroundColor("RX_Level_Full", -1, "red");
    // The new text and colour have to reach the control before the snapshot is taken.
    settle();
    QTemporaryDir directory;
    const QString file = directory.filePath("page.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    open.views[0]->printTo(printer);

    const QImage& snapshot = open.views[0]->snapshot();
    EXPECT_EQ(snapshot.size(), open.views[0]->viewport()->size());
    // A point 30 pixels right of the centre, meant to hit background and not the text. geometry()
    // is relative to the parent widget, so the point fits the snapshot only while the parent's
    // origin lies at the viewport's top left.
    const QPoint inBox = open.item("RX_Level_Full")->getWnd()->geometry().center() + QPoint(30, 0);
    EXPECT_EQ(snapshot.pixelColor(inBox), QColor(255, 0, 0));

    QFile pdf(file);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_TRUE(bytes.contains("/Subtype /Image")) << "the snapshot is drawn as an image";
}

} // namespace
