/*
 * Drives thresholds through a real item: ThresholdPage builds a one-item definition with its view,
 * deliver() sends a value through the definition and settles, and the tests read back the item's
 * colours, the captured logs, an observer or the message window. A threshold remembers whether it
 * is in range, so the order of the deliveries is part of each scenario. The malformed cases are
 * checked on a built page, the action kinds on a bare ExprEval.
 */
#include "DisplayTestSupport.h"

#include "gui/ExprEval.h"
#include "gui/GuiDefinition.h"
#include "gui/ItemObserver.h"
#include "gui/TextItem.h"
#include "thresholds/ThresholdMessageWindow.h"
#include "tracelog/CLogWindowView.h"
#include "tracelog/DebugLogDialog.h"
#include "tracelog/DebugLogLink.h"
#include "tracelog/HistoryLogLink.h"
#include "tracelog/KVTLogFrame.h"

#include <QPushButton>

namespace {

// One text item RX_Level with the given threshold elements, shown in a view.
struct ThresholdPage {
    // The threshold elements are spliced in unescaped as children of the text item, so callers
    // write a greater-than sign in an expression as an XML entity.
    explicit ThresholdPage(const std::string& thresholds)
        : open("<GuiDefinition><Page title=\"t\"><TextItem item_id=\"RX_Level\" row=\"0\" "
               "column=\"0\">" +
               thresholds + "</TextItem></Page></GuiDefinition>")
    {
    }
    // Null when the item is missing or is no text item; the tests use the result without a check.
    TextItem* item() const { return dynamic_cast<TextItem*>(open.item("RX_Level")); }
    void deliver(const std::string& value)
    {
        open.definition.updateItem("RX_Level", value, -1);
        settle();
    }
    COLORREF shownBackground() const { return item()->edit()->backgroundColor(); }

    // Both captures are declared before the definition, so they are already in place while it
    // loads. Messages about malformed thresholds are logged during that load and would otherwise
    // be missed.
    CapturedLog history{theHistoryLog};
    CapturedLog debugLog{theDebugLog};
    OpenDefinition open;
};

TEST(ExprEval, ActsOnTransitionsOnly)
{
    // The threshold starts out of range, so 50 logs nothing; 150 enters, 160 stays inside and is
    // silent, 90 leaves, 120 enters again. NULL counts as out of range and therefore logs a
    // leaving line.
    ThresholdPage page(R"(<T expression="$ &gt; 100" action="bell" add_to_history="TRUE"/>)");
    for (const char* value : {"50", "150", "160", "90", "120", "NULL"})
        page.deliver(value);
    EXPECT_EQ(page.history.texts(),
              (std::vector<std::string>{"Item RX_Level in trigger range value=150",
                                        "Item RX_Level out of trigger range value=90",
                                        "Item RX_Level in trigger range value=120",
                                        "Item RX_Level out of trigger range value=NULL"}));
    // Entering is logged in red, leaving in black.
    EXPECT_EQ(page.history.event(0)->getColor(), RGB(255, 0, 0));
    EXPECT_EQ(page.history.event(1)->getColor(), RGB(0, 0, 0));
}

TEST(ExprEval, TextColourActionSetsAndRestoresTheItemColour)
{
    ThresholdPage page(R"(<T expression="$ &gt; 100" action="textcolor=red"/>)");
    // A colour other than the default is set first, so that leaving the range can be seen to bring
    // back the item's own colour and not a fixed one.
    page.open.definition.setItemTextColor("RX_Level", -1, "blue");
    page.deliver("150");
    EXPECT_EQ(page.item()->edit()->textColor(), RGB(255, 0, 0));
    EXPECT_EQ(page.item()->edit()->text(), "150");
    page.deliver("90");
    EXPECT_EQ(page.item()->edit()->textColor(), RGB(0, 0, 255));
    EXPECT_TRUE(page.history.texts().empty()) << "no logging without add_to_history";
}

// Records what a GUI definition's observer is told, as a session recording would see it.
struct ObserverLog : ItemObserver {
    void valueDelivered(const std::string& itemId, int index, const std::string& text) override
    {
        seen.push_back("value " + itemId + " " + std::to_string(index) + " " + text);
    }
    void colourChanged(const std::string& itemId, int index, bool background, COLORREF colour,
                       ColourSource source) override
    {
        seen.push_back(std::string(source == ColourSource::Threshold ? "threshold " : "backend ") +
                       (background ? "background " : "text ") + itemId + " " + std::to_string(index) + " " +
                       std::to_string(redOf(colour)) + "," + std::to_string(greenOf(colour)) + "," +
                       std::to_string(blueOf(colour)));
    }
    std::vector<std::string> seen;
};

TEST(ExprEval, DeliveriesAndTheColoursThresholdsAndBackendsGiveReachTheObserver)
{
    ThresholdPage page(R"(<T expression="$ &gt; 100" action="bgcolor=red"/>)");
    ObserverLog log;
    // Thresholds report to the program's one definition; deliveries to the definition used.
    GuiDefinition::instance().addObserver(&log);
    page.open.definition.addObserver(&log);
    page.deliver("150");
    // Still in range, so the observer gets the value but no second colour change.
    page.deliver("160");
    page.deliver("90");
    page.open.definition.setItemTextColor("RX_Level", -1, "0,0,255");
    // No item has this identifier, yet the delivery is reported: observers hear of values whether
    // or not something shows them.
    page.open.definition.updateItem("Nobody", "1", 3);
    // The log is a local registered by address, and the program's one definition outlives this
    // test, so it has to be taken out before the function ends.
    GuiDefinition::instance().removeObserver(&log);
    page.open.definition.removeObserver(&log);
    // A value is reported before the colour change it causes, and leaving the range is reported as
    // a threshold change to the restored colour, here white.
    EXPECT_EQ(log.seen,
              (std::vector<std::string>{"value RX_Level -1 150", "threshold background RX_Level -1 255,0,0",
                                        "value RX_Level -1 160", "value RX_Level -1 90",
                                        "threshold background RX_Level -1 255,255,255",
                                        "backend text RX_Level -1 0,0,255", "value Nobody 3 1"}));
}

TEST(ExprEval, TwoBackgroundThresholdsSaveAndRestoreInTurn)
{
    ThresholdPage page(R"(<A expression="$ &gt; 10" action="bgcolor=red"/>
                          <B expression="$ &gt; 20" action="bgcolor=0,0,255"/>)");
    struct Step {
        const char* value;
        COLORREF background;
    };
    // Entered A then B; one value then leaves A (restoring white) and then B (restoring red).
    const Step steps[] = {{"15", RGB(255, 0, 0)}, {"25", RGB(0, 0, 255)}, {"5", RGB(255, 0, 0)}};
    for (const auto& step : steps) {
        page.deliver(step.value);
        EXPECT_EQ(page.shownBackground(), step.background) << step.value;
    }
    // Both thresholds are out of range although the item still shows red: the colour is whatever
    // the last restore put back, not something worked out from the current value.
    EXPECT_FALSE(page.item()->thresholds()[0]->inRange());
    EXPECT_FALSE(page.item()->thresholds()[1]->inRange());
}

struct MalformedCase {
    const char* attributes;
    const char* message;
};

TEST(ExprEval, MalformedAttributesDisableTheThresholdAndAreLoggedTwice)
{
    // Attributes are taken in document order and the first malformed one ends the work. In the
    // first case the action comes before a well-formed expression, which is why the postfix must
    // stay empty; the second shows that action names are case-sensitive; the third has an unclosed
    // parenthesis.
    const MalformedCase cases[] = {
        {R"(action="textcolor=pink" expression="$ &gt; 1")",
         "Malformed action[textcolor=pink] for item [RX_Level] - threshhold will be ignored"},
        {R"(action="Bell")", "Malformed action[Bell] for item [RX_Level] - threshhold will be ignored"},
        {R"x(expression="(($ &gt; 1)" action="bell")x",
         "Malformed Threshhold expression[(($ > 1)] for item [RX_Level] - threshhold will be ignored"},
    };
    for (const auto& c : cases) {
        ThresholdPage page(std::string("<T ") + c.attributes + " add_to_history=\"true\"/>");
        // A malformed threshold stays in the item's list, merely marked invalid.
        const ExprEval* threshold = page.item()->thresholds().at(0).get();
        EXPECT_FALSE(threshold->valid()) << c.attributes;
        EXPECT_FALSE(threshold->addToHistory()) << "later attributes are ignored: " << c.attributes;
        EXPECT_TRUE(threshold->postfix().empty()) << c.attributes;
        // The same text goes once to the debug log and once to the history log.
        EXPECT_EQ(page.debugLog.texts(), std::vector<std::string>{c.message});
        ASSERT_EQ(page.history.texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(page.history.event(0)->getColor(), RGB(128, 0, 0)) << "an error of kind 0";
        // 50 satisfies the comparison with 1 in the first and third cases, so a threshold that
        // still ran would add a history line.
        page.deliver("50");
        EXPECT_EQ(page.history.texts().size(), 1u) << "an invalid threshold never evaluates";
    }
}

TEST(ExprEval, ActionKindsAndTheirArguments)
{
    struct Case {
        const char* action;
        int type;
        const char* message;
    };
    // Only the first equals sign separates the kind from its argument, so "message=a=b" yields
    // "a=b". An argument given to bell is accepted and dropped.
    const Case cases[] = {
        {"bell=loud", ExprEval::ACTION_BELL, ""},
        {"message=Signal lost", ExprEval::ACTION_MESSAGE, "Signal lost"},
        {"message=a=b", ExprEval::ACTION_MESSAGE, "a=b"},
        {"bgcolor=0x10,0,0", ExprEval::ACTION_BACKGROUND_COLOR, ""},
    };
    for (const auto& c : cases) {
        ExprEval threshold;
        EXPECT_TRUE(threshold.setAttribute("action", c.action));
        // An action alone is enough to be valid; no expression or owner has been set here.
        EXPECT_TRUE(threshold.valid()) << c.action;
        EXPECT_EQ(threshold.actionType(), c.type) << c.action;
        EXPECT_EQ(threshold.message(), c.message) << c.action;
    }
    ExprEval colour;
    // Colour components may be hexadecimal: 0x10 becomes 16.
    colour.setAttribute("action", "bgcolor=0x10,0,0");
    EXPECT_EQ(colour.actionBackgroundColor(), RGB(16, 0, 0));
    // False tells the caller that the name is not a threshold attribute.
    EXPECT_FALSE(colour.setAttribute("row", "3"));
}

TEST(ExprEval, MessageActionShowsTheTextUnlessTheWindowIsOpen)
{
    ThresholdPage page(R"(<A expression="$ &gt; 10" action="message=Signal lost"/>
                          <B expression="$ &gt; 20" action="message=Second"/>)");
    page.deliver("15");
    ThresholdMessageWindow* window = ThresholdMessageWindow::existing();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->text(), "Signal lost");
    // B enters its range while A's window is still open, so its text is dropped and not queued.
    page.deliver("25");
    EXPECT_EQ(window->text(), "Signal lost");
    // OK only hides the window; the same object is used again below.
    window->okButton()->click();
    EXPECT_FALSE(window->isVisible());
    // Takes both thresholds out of range. Without it the next 25 would be no transition and
    // nothing would be shown.
    page.deliver("0");
    page.deliver("25");
    EXPECT_EQ(window->text(), "Signal lost"); // A shows again and B's message is dropped
    // Left open, the window would swallow the messages of later tests.
    window->hide();
}

TEST(ExprEval, ThresholdsRunOnlyOnceTheControlExists)
{
    testApplication();
    CapturedLog history(theHistoryLog);
    GuiDefinition definition;
    ASSERT_NE(loadText(definition, R"(<GuiDefinition><Page title="t">
        <TextItem item_id="RX_Level" row="0" column="0">
          <T expression="$ &gt; 1" add_to_history="true"/></TextItem></Page></GuiDefinition>)"),
              nullptr);
    // 5 is above 1, but no view has built the control yet, so the threshold is not evaluated.
    definition.updateItem("RX_Level", "5", -1);
    EXPECT_TRUE(history.texts().empty());
    CKVTView view(definition);
    // The same value now counts as entering the range, which shows that the earlier delivery did
    // not mark the threshold as inside.
    definition.updateItem("RX_Level", "5", -1);
    EXPECT_EQ(history.texts(), std::vector<std::string>{"Item RX_Level in trigger range value=5"});
}

} // namespace
