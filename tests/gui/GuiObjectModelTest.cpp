/*
 * Exercises the GUI object model without building a view, so the items here are judged by their
 * fields and not by a control on screen. The first tests feed bare items with attribute strings or
 * set their fields directly; the GuiDefinition tests load a short XML text and then act through
 * the definition, naming an item by identifier and index. Index -1 addresses an item outside a
 * vector, 0 and up an element of one. Fonts and control identifiers come from state that outlives
 * a single item, which is why some checks compare pointers or differences instead of fixed values.
 */
#include "DisplayTestSupport.h"

#include "gui/CheckItem.h"
#include "gui/ExprEval.h"
#include "gui/FontCache.h"
#include "gui/GuiPage.h"
#include "gui/Label.h"
#include "gui/LabelFrame.h"
#include "gui/TextItem.h"
#include "tracelog/DebugLogDialog.h"
#include "tracelog/DebugLogLink.h"
#include "tracelog/TraceNote.h"

#include <climits>

namespace {

// less is the expected result of left < right. Where it is true the loop also tests the swapped
// pair, so the reverse need not be listed.
struct KeyOrderCase {
    ItemKey left;
    ItemKey right;
    bool less;
};

TEST(ItemKey, OrdersNamesByUnsignedBytesThenNumbers)
{
    // The number counts just between equal names: A with 5 precedes B with -1. The pair of equal
    // keys must give false, since a strict order cannot put a key before itself.
    const KeyOrderCase cases[] = {
        {{"A", 5}, {"B", -1}, true},    {{"B", -1}, {"a", -1}, true}, // upper case bytes come first
        {{"z", 0}, {"\xFF", -1}, true}, // 0xFF is the largest byte, not a negative char
        {{"A", 0}, {"AB", -5}, true},   // a proper prefix comes first
        {{"NC", 1}, {"NC", 2}, true},   {{"NC", 2}, {"NC", 2}, false}, {{"NC", -1}, {"NC", 0}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.left < c.right, c.less) << c.left.name << "," << c.left.number;
        if (c.less) {
            EXPECT_FALSE(c.right < c.left) << c.right.name;
        }
    }
    EXPECT_TRUE((ItemKey{"NC", 2} == ItemKey{"NC", 2}));
    EXPECT_FALSE((ItemKey{"NC", 2} == ItemKey{"NC", 3}));
}

// All four expectations are checked for each row, so those the attribute does not touch state the
// defaults: visible, no history, row -1, alignment 0.
struct AttributeCase {
    const char* name;
    const char* value;
    bool visible;
    bool history;
    int row;
    int alignment;
};

TEST(ItemAttributes, FollowTheirReadingRules)
{
    // visible takes true in any of the spellings tried, while add_to_history wants exact lower
    // case. Numbers are read from the leading digits: 12abc gives 12, abc gives 0 and not the
    // default -1, and a value too large stops at INT_MAX. Alignment words are case-sensitive, so
    // Right falls back to 0.
    const AttributeCase cases[] = {
        {"visible", "TRUE", true, false, -1, 0},
        {"visible", "True", true, false, -1, 0},
        {"visible", "yes", false, false, -1, 0},
        {"visible", "1", false, false, -1, 0},
        {"add_to_history", "true", true, true, -1, 0},
        {"add_to_history", "TRUE", true, false, -1, 0},
        {"row", "12abc", true, false, 12, 0},
        {"row", "abc", true, false, 0, 0},
        {"row", "  -3", true, false, -3, 0},
        {"row", "99999999999", true, false, INT_MAX, 0},
        {"text_alignment", "center", true, false, -1, 2},
        {"text_alignment", "right", true, false, -1, 1},
        {"text_alignment", "Right", true, false, -1, 0},
    };
    for (const auto& c : cases) {
        TextItem item;
        // The result tells whether the attribute name is known, not whether the value made sense:
        // row with abc returns true as well.
        EXPECT_TRUE(item.setAttribute(c.name, c.value));
        EXPECT_EQ(item.visible, c.visible) << c.name << "=" << c.value;
        EXPECT_EQ(item.addToHistory(), c.history) << c.name << "=" << c.value;
        EXPECT_EQ(item.row, c.row) << c.name << "=" << c.value;
        EXPECT_EQ(item.textAlignment, c.alignment) << c.name << "=" << c.value;
    }
    TextItem item;
    EXPECT_FALSE(item.setAttribute("Row", "3"));
    EXPECT_EQ(item.row, -1);
    // An item without an identifier answers with the single byte 0xFF, which the key order places
    // after names that begin with a smaller byte.
    EXPECT_EQ(item.itemId(), "\xFF");
}

TEST(ItemAttributes, ColoursApplyOnlyWhenTheyParse)
{
    TextItem item;
    item.setAttribute("text_color", "pink");
    item.setAttribute("background_color", "0,0,255");
    EXPECT_EQ(item.getTextColor(), RGB(0, 0, 0));
    EXPECT_EQ(item.getBackgroundColor(), RGB(0, 0, 255));
}

TEST(FontRule, AssignsASharedFontOnceNameAndPositiveSizeAreKnown)
{
    // Qt needs its application object before fonts are used.
    testApplication();
    TextItem zero;
    zero.setAttribute("font_name", "DejaVu Sans");
    // A size of zero or below counts as unknown, so the name alone assigns nothing.
    zero.setAttribute("font_size", "0");
    EXPECT_EQ(zero.font, nullptr);
    zero.setAttribute("font_size", "-4");
    EXPECT_EQ(zero.font, nullptr);

    TextItem first;
    first.setAttribute("font_size", "9");
    EXPECT_EQ(first.font, nullptr);
    first.setAttribute("font_name", "DejaVu Sans");
    ASSERT_NE(first.font, nullptr);
    EXPECT_EQ(first.font->pointSize(), 9);
    const QFont* assigned = first.font;
    // A font once assigned stays: the later name leaves the pointer as it was.
    first.setAttribute("font_name", "DejaVu Serif");
    EXPECT_EQ(first.font, assigned);

    // Equal pointers show that the font is shared between item classes and does not depend on
    // which of the two attributes came first.
    Label second;
    second.setAttribute("font_name", "DejaVu Sans");
    second.setAttribute("font_size", "9");
    EXPECT_EQ(second.font, assigned);
}

TEST(GuiItem, EveryNewItemTakesTheNextControlIdentifier)
{
    TextItem first;
    CheckItem second;
    ExprEval third;
    // One counter serves all three classes. Tests run earlier may have advanced it, so just the
    // lower bound and the differences are fixed.
    EXPECT_GE(first.controlId, 1000);
    EXPECT_EQ(second.controlId, first.controlId + 1);
    EXPECT_EQ(third.controlId, first.controlId + 2);
}

TEST(GuiItem, CopyTakesConfiguredFieldsButBuildsItsOwnFullName)
{
    TextItem original;
    original.setAttribute("item_id", "NC_ARFCN");
    original.setAttribute("row", "4");
    original.setAttribute("width_in_chars", "7");
    original.setAttribute("background_color", "red");
    // The full name is asked for before cloning on purpose: a copy that took over an already built
    // name would still answer without [2].
    EXPECT_EQ(original.fullName(), "NC_ARFCN");

    std::unique_ptr<GuiObject> cloned = original.clone();
    auto* copy = dynamic_cast<TextItem*>(cloned.get());
    ASSERT_NE(copy, nullptr);
    copy->setIndex(2);
    EXPECT_EQ(copy->fullName(), "NC_ARFCN[2]");
    // The identifier is copied, not drawn from the counter, so a clone shares the number of its
    // original.
    EXPECT_EQ(copy->controlId, original.controlId);
    EXPECT_EQ(copy->row, 4);
    EXPECT_EQ(copy->widthInChars, 7);
    EXPECT_EQ(copy->getBackgroundColor(), RGB(255, 0, 0));

    original.copyFrom(original);
    EXPECT_EQ(original.fullName(), "NC_ARFCN");
}

TEST(GridGrowth, InvisibleItemsEnlargeFramesButNotPages)
{
    GuiPage page;
    LabelFrame frame;
    TextItem hidden;
    // Row 9 with a span of 2 covers rows 9 and 10, so the frame needs 11 rows; column 1 needs 2
    // columns. The page leaves the invisible item out and stays at 0.
    hidden.row = 9;
    hidden.column = 1;
    hidden.rowSpan = 2;
    hidden.visible = false;
    page.addChild(&hidden);
    frame.addChild(&hidden);
    EXPECT_EQ(page.rowCount, 0);
    EXPECT_EQ(page.columnCount, 0);
    EXPECT_EQ(frame.rowCount, 11);
    EXPECT_EQ(frame.columnCount, 2);

    TextItem spanning;
    spanning.row = 2;
    spanning.column = 3;
    spanning.columnSpan = 4;
    page.addChild(&spanning);
    // Row 2 makes 3 rows and column 3 makes 4 columns. Counting the span of 4 would have given 7.
    EXPECT_EQ(page.rowCount, 3);
    EXPECT_EQ(page.columnCount, 4); // spans do not enlarge a page
}

// B names a single item and both elements of the vector, yet must be listed once.
const char* const namesXml = R"(<GuiDefinition><Page>
    <TextItem item_id="B" row="0" column="0"/>
    <TextItem item_id="A" row="1" column="0"/>
    <GuiVector type="row" row="2" column="0" length="2"><TextItem item_id="B"/></GuiVector>
  </Page></GuiDefinition>)";

TEST(GuiDefinition, ItemNamesAreDistinctInDescendingOrder)
{
    GuiDefinition definition;
    ASSERT_NE(loadText(definition, namesXml), nullptr);
    EXPECT_EQ(*definition.getItemNames(), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(*definition.getItemNames(), (std::vector<std::string>{"B", "A"})); // not grown
}

TEST(GuiDefinition, ItemListIsBuiltWhenLoadingEndsAndNeverChangesOnceHandedOut)
{
    GuiDefinition definition;
    ASSERT_NE(loadText(definition, namesXml), nullptr);
    const SharedItemList handedOut = definition.getItemNames();
    EXPECT_EQ(definition.getItemNames(), handedOut) << "one list for the whole run";

    TextItem later;
    later.setAttribute("item_id", "C");
    // A late registration has to produce a new list instead of editing the old one, because
    // handedOut still refers to that.
    definition.registerItem(&later);
    EXPECT_EQ(*handedOut, (std::vector<std::string>{"B", "A"})) << "a list handed out stays as it was";
    EXPECT_EQ(*definition.getItemNames(), (std::vector<std::string>{"C", "B", "A"}));
}

TEST(GuiDefinition, BadColourFromABackendIsLoggedAndChangesNothing)
{
    CapturedLog debugLog(theDebugLog);
    GuiDefinition definition;
    ASSERT_NE(loadText(definition, R"(<GuiDefinition><Page>
        <TextItem item_id="RX_Level_Full" row="0" column="0"/></Page></GuiDefinition>)"),
              nullptr);
    Item* item = definition.findItems("RX_Level_Full", -1).at(0);

    definition.setItemBackgroundColor("RX_Level_Full", -1, "pink");
    // Colour names are matched in exact case: red would parse, Red does not.
    definition.setItemTextColor("RX_Level_Full", -1, "Red");
    EXPECT_EQ(item->getBackgroundColor(), RGB(255, 255, 255));
    EXPECT_EQ(item->getTextColor(), RGB(0, 0, 0));
    EXPECT_EQ(debugLog.texts(),
              (std::vector<std::string>{
                  "received bad background color specifier [pink] for item [RX_Level_Full] from BackEnd",
                  "received bad text color specifier [Red] for item [RX_Level_Full] from BackEnd"}));
    EXPECT_EQ(debugLog.event(0)->getColor(), RGB(255, 0, 255)); // a note

    definition.setItemBackgroundColor("RX_Level_Full", -1, "255,0,0");
    definition.setItemTextColor("RX_Level_Full", 0, "blue"); // no such element: nothing
    EXPECT_EQ(item->getBackgroundColor(), RGB(255, 0, 0));
    EXPECT_EQ(item->getTextColor(), RGB(0, 0, 0));
    EXPECT_EQ(debugLog.texts().size(), 2u);
}

TEST(GuiDefinition, HandsPagesToViewsInDocumentOrderOnce)
{
    GuiDefinition definition;
    ASSERT_NE(loadText(definition, R"(<GuiDefinition><Page title="one"/><Page title="two"/>
        </GuiDefinition>)"),
              nullptr);
    EXPECT_EQ(definition.pageCount(), 2);
    // Each call moves on by one page and gives null after the last. Taking a page does not remove
    // it, so the count stays 2.
    EXPECT_EQ(definition.takeNextPage()->title, "one");
    EXPECT_EQ(definition.takeNextPage()->title, "two");
    EXPECT_EQ(definition.takeNextPage(), nullptr);
    EXPECT_EQ(definition.pageCount(), 2);
}

} // namespace
