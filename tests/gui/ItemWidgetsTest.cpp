/*
 * Checks items together with their Qt controls: layout, names, sizes, colours, the popup menu and
 * the path of a value to the screen. Tests with the fixture open display_pages.xml, the others
 * load a short XML text of their own. Values and colours go in through the definition, and where
 * an existing control is read back afterwards, settle() runs first, so that waiting updates have
 * reached it. The popup menu and its chart handler are shared between items, so a test that
 * installs a handler must take it out again.
 */
#include "DisplayTestSupport.h"

#include "gui/CheckItem.h"
#include "gui/ColorButton.h"
#include "gui/ColorGroupBox.h"
#include "gui/GuiPage.h"
#include "gui/HistoryMenu.h"
#include "gui/Label.h"
#include "gui/LabelFrame.h"
#include "gui/TextItem.h"
#include "tracelog/CLogWindowView.h"
#include "tracelog/HistoryLogLink.h"
#include "tracelog/KVTLogFrame.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>

#include <thread>

namespace {

std::string shownText(Item* item)
{
    auto* text = dynamic_cast<TextItem*>(item);
    return text != nullptr && text->edit() != nullptr ? text->edit()->text().toStdString() : "<none>";
}

class ItemWidgetsTest : public ::testing::Test {
  protected:
    OpenDefinition open_{fixture("display_pages.xml"), true};
};

struct Delivery {
    const char* id;
    int index;
    const char* value;
};

// which picks one of several items with the same identifier and index: ARFCN at 0 is the one on
// the first page, at 1 the one in the frame.
struct Shown {
    const char* id;
    int index;
    std::size_t which;
    const char* text;
};

TEST_F(ItemWidgetsTest, DeliveriesReachExactlyTheItemsOfTheirIdentifierAndIndex)
{
    ASSERT_TRUE(open_.loaded);
    const Delivery deliveries[] = {
        {"RX_Level_Full", -1, "-85"}, {"NC_ARFCN", 1, "17"},
        {"NC_ARFCN", -1, "99"}, // never reaches a vector element
        {"NC_RXLEV", 3, "12"},  // no such element
        {"ARFCN", -1, "512"},   // shown on the first page, kept invisible in the frame
        {"Unknown", -1, "1"},
    };
    // All values go in before a single settle(), so the table below describes the end state: the
    // 99 sent to index -1 leaves element 1 at 17 and its neighbours empty.
    for (const auto& d : deliveries)
        open_.definition.updateItem(d.id, d.value, d.index);
    settle();
    const Shown expected[] = {
        {"RX_Level_Full", -1, 0, "-85"}, {"NC_ARFCN", 0, 0, ""},  {"NC_ARFCN", 1, 0, "17"},
        {"NC_ARFCN", 2, 0, ""},          {"ARFCN", -1, 0, "512"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(shownText(open_.item(e.id, e.index, e.which)), e.text) << e.id << "[" << e.index << "]";
    // The frame's invisible ARFCN has a hidden control and takes no value.
    Item* hidden = open_.item("ARFCN", -1, 1);
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(hidden->getWnd()->isVisible());
    EXPECT_EQ(hidden->getValue(), "");
}

TEST_F(ItemWidgetsTest, CheckBoxFollowsTrueInAnyCaseAndIgnoresClicks)
{
    auto* check = dynamic_cast<CheckItem*>(open_.item("Ciphering"));
    ASSERT_NE(check, nullptr);
    ASSERT_NE(check->button(), nullptr);
    // Ticked and unticked alternate, so each step is a change and a box stuck in one state would
    // fail.
    const std::pair<const char*, const char*> cases[] = {
        {"True", "TRUE"}, {"1", "FALSE"}, {"true", "TRUE"}, {"yes", "FALSE"}};
    for (const auto& [value, expected] : cases) {
        open_.definition.updateItem("Ciphering", value, -1);
        settle();
        // The item answers with TRUE or FALSE, not with the text delivered: yes reads back as
        // FALSE.
        EXPECT_EQ(check->getValue(), expected) << value;
        EXPECT_EQ(check->button()->isChecked(), std::string(expected) == "TRUE") << value;
    }
    // The last case left the box unticked, so a click that got through would tick it.
    QTest::mouseClick(check->button(), Qt::LeftButton);
    EXPECT_FALSE(check->button()->isChecked());
}

TEST(CheckItemLayout, CaptionIsCentredUnlessAlignedRightAndSitsAtTheBottom)
{
    testApplication();
    GuiDefinition definition;
    // The long label sets the width of column 0, and the 30-point text item the height of row 1.
    // That gives the check box L spare room in both directions, without which its placement could
    // not be told apart. It asks for left, which is centred too.
    ASSERT_NE(loadText(definition, R"(<GuiDefinition><Page title="p">
        <Label row="0" column="0" label_id="a much longer caption than the check boxes have"/>
        <CheckItem row="1" column="0" item_id="L" label_id="on" text_alignment="left"/>
        <CheckItem row="2" column="0" item_id="R" label_id="on" text_alignment="right"/>
        <TextItem row="1" column="1" item_id="T" width_in_chars="3" font_size="30" font_name="Sans"/>
      </Page></GuiDefinition>)"),
              nullptr);
    // Building the view makes the controls that the getWnd() calls below rely on.
    CKVTView view(definition);
    const QRect label =
        dynamic_cast<GuiItem*>(definition.getPages()[0]->getChildren()[0])->getWnd()->geometry();
    auto* centredBox = dynamic_cast<ColorButton*>(definition.findItems("L", -1).at(0)->getWnd());
    auto* rightBox = dynamic_cast<ColorButton*>(definition.findItems("R", -1).at(0)->getWnd());
    ASSERT_NE(centredBox, nullptr);
    ASSERT_NE(rightBox, nullptr);
    const QRect tall = definition.findItems("T", -1).at(0)->getWnd()->geometry();
    // Each control fills its cell, as wide as the column and as tall as the row.
    EXPECT_EQ(centredBox->width(), label.width());
    EXPECT_EQ(centredBox->geometry().top(), tall.top());
    EXPECT_EQ(centredBox->geometry().bottom(), tall.bottom());
    // Its box and caption sit at the bottom, centred or at the right edge.
    const QRect centred = centredBox->contentRect().translated(centredBox->pos());
    const QRect right = rightBox->contentRect().translated(rightBox->pos());
    EXPECT_LT(centred.width(), label.width());
    // One pixel of tolerance covers the rounding of QRect::center() to whole pixels.
    EXPECT_NEAR(centred.center().x(), label.center().x(), 1);
    EXPECT_EQ(right.right(), label.right());
    EXPECT_EQ(centred.bottom(), tall.bottom()) << "at the bottom of a row made tall by the text item";
}

TEST_F(ItemWidgetsTest, ControlsCarryFullNamesAndTooltips)
{
    QWidget* element = open_.item("NC_ARFCN", 2)->getWnd();
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->accessibleName(), "NC_ARFCN[2]");
    EXPECT_EQ(element->accessibleDescription(), "Neighbour channel");
    EXPECT_EQ(element->toolTip(), "Neighbour channel");
    EXPECT_EQ(open_.item("RX_Level_Full")->getWnd()->accessibleName(), "RX_Level_Full");
}

TEST_F(ItemWidgetsTest, InvisiblePageItemsGetNoControlAndKeepOutOfTheGrid)
{
    Item* hidden = open_.item("Hidden");
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->getWnd(), nullptr);
    EXPECT_EQ(open_.definition.getPages()[0]->rowCount, 3);
    // A delivery to an item without a control must be harmless: the value is dropped and
    // getValue() stays empty.
    open_.definition.updateItem("Hidden", "5", -1);
    EXPECT_EQ(hidden->getValue(), "");
}

TEST_F(ItemWidgetsTest, PreferredSizesComeFromTheControlFont)
{
    auto* text = dynamic_cast<TextItem*>(open_.item("IMEI"));
    ASSERT_NE(text, nullptr);
    // The expected size is computed from the font the control really uses, so the test does not
    // depend on the fonts installed: 16 times the width of M, and the line height plus 6.
    const QFontMetrics metrics(text->edit()->font());
    EXPECT_EQ(text->getPreferredSize(),
              QSize(metrics.horizontalAdvance(QString(16, QLatin1Char('M'))), metrics.height() + 6));
    EXPECT_EQ(text->getWnd()->width(), text->getPreferredSize().width());

    // With an empty caption and no control, what remains is the fixed part of the size.
    CheckItem emptyCaption;
    EXPECT_EQ(emptyCaption.getPreferredSize(), QSize(23, 8));
}

TEST_F(ItemWidgetsTest, FrameChildrenSitInsideTheFrameMargins)
{
    const auto* frame = dynamic_cast<const LabelFrame*>(open_.definition.getPages()[1]->getChildren().back());
    ASSERT_NE(frame, nullptr);
    const QRect box = frame->getWnd()->geometry();
    const int title = QFontMetrics(frame->groupBox()->font()).height();
    const auto* label = dynamic_cast<const Label*>(frame->getChildren().front());
    ASSERT_NE(label, nullptr);
    // Both positions are compared directly, so they share one coordinate system; the label is not
    // placed relative to the frame. With a title 15 pixels high it would sit 18 to the right of
    // the frame's corner and 33 below it.
    EXPECT_EQ(label->getWnd()->geometry().topLeft(), box.topLeft() + QPoint(18, 18 + title));
    // The element cells of the frame's vector follow each other 12 pixels apart.
    const QRect first = open_.item("NC_RXLEV", 0)->getWnd()->geometry();
    const QRect second = open_.item("NC_RXLEV", 1)->getWnd()->geometry();
    EXPECT_EQ(second.left(), first.left() + first.width() + 12);
    EXPECT_EQ(second.top(), first.top());
}

TEST_F(ItemWidgetsTest, HistoryMenuEntryTogglesAndShowsTheItemsSetting)
{
    auto* text = dynamic_cast<TextItem*>(open_.item("RX_Level_Full"));
    ASSERT_NE(text, nullptr);
    QMenu* menu = text->getPopupMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    QAction* entry = menu->actions().front();
    EXPECT_EQ(entry->text(), "add to history");
    EXPECT_EQ(entry->data().toInt(), 62000);
    EXPECT_FALSE(entry->isChecked());
    entry->trigger();
    EXPECT_TRUE(text->addToHistory());
    // Asking for the menu again brings the tick in line with the item. The entry fetched earlier
    // stays usable, because the menu keeps its actions.
    text->getPopupMenu();
    EXPECT_TRUE(entry->isChecked());
    entry->trigger();
    EXPECT_FALSE(text->addToHistory());
    EXPECT_FALSE(text->getPopupMenu()->actions().front()->isChecked());
}

TEST_F(ItemWidgetsTest, ChartEntryHandsTheAskingItemToTheInstalledHandler)
{
    auto* scalar = dynamic_cast<TextItem*>(open_.item("RX_Level_Full"));
    auto* element = dynamic_cast<TextItem*>(open_.item("NC_RXLEV", 1));
    ASSERT_NE(scalar, nullptr);
    ASSERT_NE(element, nullptr);
    // value(1) gives null instead of failing when the menu has no second entry, which the next
    // check then reports.
    QAction* chart = scalar->getPopupMenu()->actions().value(1);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->text(), "Chart");
    EXPECT_FALSE(chart->isEnabled()) << "nothing can chart before the program installs a handler";

    std::vector<std::string> charted;
    // Installing a handler enables the entry that already exists; the menu need not be fetched
    // again.
    HistoryMenu::setChartHandler([&charted](const Item& item) { charted.push_back(item.fullName()); });
    EXPECT_TRUE(chart->isEnabled());
    // Fetching the menu is what tells it which item is asking, so it must come right before the
    // trigger. The same chart action later serves the vector element.
    scalar->getPopupMenu();
    chart->trigger();
    element->getPopupMenu();
    chart->trigger();
    // The handler outlives this test and refers to the local vector, so it must be removed before
    // that goes away. An empty handler also disables the entry again.
    HistoryMenu::setChartHandler({});
    EXPECT_FALSE(chart->isEnabled());
    EXPECT_EQ(charted, (std::vector<std::string>{"RX_Level_Full", "NC_RXLEV[1]"}));
    EXPECT_FALSE(scalar->addToHistory()) << "charting leaves the history setting alone";
}

TEST_F(ItemWidgetsTest, HistoryRecordsChangesAgainstTheShownValue)
{
    CapturedLog history(theHistoryLog);
    Item* element = open_.item("NC_ARFCN", 2);
    element->setAddToHistory(true);
    // Three deliveries leave two rows, as the repeated 17 is no change.
    for (const char* value : {"17", "17", "18"})
        open_.definition.updateItem("NC_ARFCN", value, 2);
    EXPECT_EQ(history.texts(), (std::vector<std::string>{"NC_ARFCN[2] = 17", "NC_ARFCN[2] = 18"}));
    EXPECT_EQ(history.event(0)->getColor(), RGB(0, 0, 255));
}

TEST(ItemColours, ColoursSetBeforeTheControlExistsAreUsedWhenItIsMade)
{
    testApplication();
    GuiDefinition definition;
    ASSERT_NE(loadText(definition, R"(<GuiDefinition><Page title="p">
        <TextItem item_id="A" row="0" column="0" text_color="blue"/>
        <Label row="0" column="1" label_id="L" background_color="yellow"/>
        <LabelFrame row="1" column="0" label_id="F" text_color="red"/>
      </Page></GuiDefinition>)"),
              nullptr);
    // This colour comes through the definition and the blue text from the XML; both are set before
    // the view exists and must be held by the item until its control is made.
    definition.setItemBackgroundColor("A", -1, "green");
    CKVTView view(definition);
    auto* text = dynamic_cast<TextItem*>(definition.findItems("A", -1).at(0));
    EXPECT_EQ(text->edit()->textColor(), RGB(0, 0, 255));
    EXPECT_EQ(text->edit()->backgroundColor(), RGB(0, 255, 0));
    const auto& children = definition.getPages()[0]->getChildren();
    EXPECT_EQ(dynamic_cast<Label*>(children[1])->staticText()->backgroundColor(), RGB(255, 255, 0));
    EXPECT_EQ(dynamic_cast<LabelFrame*>(children[2])->groupBox()->textColor(), RGB(255, 0, 0));

    // Now the control exists, so the change has to travel to it and is read after settle().
    definition.setItemTextColor("A", -1, "magenta");
    settle();
    EXPECT_EQ(text->edit()->textColor(), RGB(255, 0, 255));
}

TEST(ItemDelivery, ValuesFromAnotherThreadArriveFoldedInOrder)
{
    OpenDefinition open(R"(<GuiDefinition><Page title="p">
        <TextItem item_id="A" row="0" column="0"/>
        <CheckItem item_id="B" row="1" column="0"/></Page></GuiDefinition>)");
    // The loop ends at 20000, an even number, so A must end on that text and B on TRUE. The colour
    // is sent last and must not get lost behind the 20001 values for A.
    std::thread channel([&open] {
        for (int i = 0; i <= 20000; ++i) {
            open.definition.updateItem("A", std::to_string(i), -1);
            open.definition.updateItem("B", i % 2 == 0 ? "TRUE" : "FALSE", -1);
        }
        open.definition.setItemBackgroundColor("A", -1, "cyan");
    });
    // Joining blocks this thread until everything has been sent, so the updates wait together and
    // settle() has to work them off in one go.
    channel.join();
    settle();
    auto* text = dynamic_cast<TextItem*>(open.item("A"));
    EXPECT_EQ(text->edit()->text(), "20000");
    EXPECT_EQ(text->edit()->backgroundColor(), RGB(0, 255, 255));
    EXPECT_TRUE(dynamic_cast<CheckItem*>(open.item("B"))->button()->isChecked());
}

} // namespace
