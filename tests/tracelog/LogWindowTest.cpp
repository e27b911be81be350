/*
 * Drives the History window and the Debug Log dialog through the controls a user or an
 * accessibility client would touch. Both are fed through global links, theHistoryLog and
 * theDebugLog, which pass events on to the window's list. Events may come from other threads, so
 * tests join the thread and then call settle() to let the GUI thread take in what was posted. The
 * fixtures build new windows for each test while the global links live on, so tests of the time
 * before a first window use a HistoryLogLink of their own.
 */
#include "LogTestSupport.h"

#include "tracelog/CAddNoteDlg.h"
#include "tracelog/CLogWindowView.h"
#include "tracelog/DebugLogDialog.h"
#include "tracelog/DebugLogLink.h"
#include "tracelog/HistoryLogLink.h"
#include "tracelog/KVTLogFrame.h"
#include "tracelog/TraceNote.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

namespace {

// An event that tells when it is deleted, to check who owns it.
class CountedComment : public TraceComment {
  public:
    // Keeps a reference to the caller's flag and writes to it on destruction, so the flag must
    // outlive the event.
    CountedComment(bool& deleted) : TraceComment("counted"), deleted_(deleted) {}
    ~CountedComment() override { deleted_ = true; }

  private:
    bool& deleted_;
};

// Answers the next modal "Add Trace Note" dialog with the text, or cancels it, as soon as it
// is shown.
void answerNextNote(const QString& text, bool accept)
{
    // Call this before the click that opens the dialog: the click returns only after the dialog
    // has closed, and the timer fires inside the dialog's own event loop. Ticks that find no such
    // dialog are passed over, and polling goes on.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, text, accept] {
        auto* dialog = qobject_cast<CAddNoteDlg*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return;
        // The timer is retired before the dialog closes, so it cannot answer a later one.
        // deleteLater() puts the deletion off until this lambda, which the timer's connection
        // holds, has returned.
        poll->deleteLater();
        poll->stop();
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Add Trace Note"));
        dialog->edit()->setText(text);
        accept ? dialog->accept() : dialog->reject();
    });
    poll->start(5);
}

// What an accessibility client (a screen reader, an automation tool) does to a control.
void doAccessibleAction(QWidget* widget, const QString& action)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    // A failed ASSERT leaves this helper alone; the calling test runs on and depends on its own
    // checks.
    ASSERT_NE(accessible, nullptr);
    QAccessibleActionInterface* actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(action)) << actions->actionNames().join(u',').toStdString();
    actions->doAction(action);
}

// Row texts without the time, which takes the first ten characters, as in "14:03:07  ".
std::vector<std::string> rowTexts(const TraceListBox& list)
{
    std::vector<std::string> texts;
    for (int row = 0; row < list.rowCount(); ++row)
        texts.push_back(textAfterTime(list, row));
    return texts;
}

class HistoryWindowTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        testApplication();
        window = std::make_unique<QMainWindow>();
        // The main window owns the area as its central widget, so resetting window deletes both.
        area = new QMdiArea;
        window->setCentralWidget(area);
        window->resize(700, 400);
        window->show();
    }

    void TearDown() override { window.reset(); }

    CLogWindowView* open(int loggerLimit = 500)
    {
        // The link is global, so the view returned here belongs to the current test's window and
        // is gone after TearDown.
        theHistoryLog.openWindow(area, loggerLimit);
        settle();
        return theHistoryLog.view();
    }

    std::unique_ptr<QMainWindow> window;
    QMdiArea* area = nullptr;
};

TEST_F(HistoryWindowTest, opensTitledWithStartLoggerAndCannotBeClosed)
{
    CLogWindowView* view = open();
    KVTLogFrame* frame = theHistoryLog.frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("History"));
    EXPECT_EQ(theHistoryLog.openWindow(area, 500), frame) << "one History window";
    TraceListBox* list = view->list();
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(textAfterTime(*list, 0), "Start Logger");
    EXPECT_FALSE(list->showThreadColumn());
    EXPECT_EQ(list->traceModel().limit().limit(), 500);

    // close() returns false when the widget refuses the close event, so the frame must stay
    // visible.
    EXPECT_FALSE(frame->close());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->windowFlags() & Qt::WindowCloseButtonHint);
}

TEST_F(HistoryWindowTest, loggerLimitOfFiveKeepsTwentyRows)
{
    TraceListBox* list = open(5)->list();
    std::thread channel([] {
        for (int i = 1; i <= 25; ++i)
            theHistoryLog.add(std::make_unique<TraceComment>("event " + std::to_string(i)));
    });
    channel.join();
    settle();
    // 25 events and "Start Logger" make 26 rows, and the notice would be one more. Removing events
    // 1 to 7 leaves "Start Logger", the notice and events 8 to 25: 1 + 1 + 18 = 20.
    ASSERT_EQ(list->rowCount(), 20);
    EXPECT_EQ(textAfterTime(*list, 0), "Start Logger");
    EXPECT_EQ(textAfterTime(*list, 1),
              "Entries have been deleted from log window (7) (but not from Log File)");
    EXPECT_EQ(textAfterTime(*list, 2), "event 8");
}

// A link of its own stands for theHistoryLog before its window was ever opened.
TEST_F(HistoryWindowTest, eventsBeforeTheWindowWaitForItAndEventsAfterItAreDeleted)
{
    HistoryLogLink link;
    bool waited = false;
    // With no window yet, add() returns 0 and the link holds the event. The same call gives the
    // row number once a window is open, and -1 after the window is gone.
    EXPECT_EQ(link.add(std::make_unique<CountedComment>(waited)), 0);
    EXPECT_FALSE(waited) << "kept for the window";

    link.openWindow(area, 500);
    settle();
    // "Start Logger" comes first and the waiting event second, so the next event lands at row 2.
    EXPECT_EQ(link.view()->list()->rowCount(), 2);
    bool shown = false;
    EXPECT_EQ(link.add(std::make_unique<CountedComment>(shown)), 2);
    EXPECT_FALSE(waited);
    EXPECT_FALSE(shown);

    // Destroying the window destroys the list and the events in it, while the link lives on and
    // has to know that its view is gone.
    window.reset();
    EXPECT_TRUE(waited) << "the list owned it";
    EXPECT_TRUE(shown) << "the list owned it";
    bool late = false;
    EXPECT_EQ(link.add(std::make_unique<CountedComment>(late)), -1);
    EXPECT_TRUE(late);
    late = false;
    int result = 0;
    // The same rule holds off the GUI thread: the event is deleted and -1 returned without waiting
    // for an event loop. The join makes result and late readable here.
    std::thread channel([&] { result = link.add(std::make_unique<CountedComment>(late)); });
    channel.join();
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(late);
}

// The messages about malformed thresholds come while the GUI definition loads, before the
// History window exists.
TEST_F(HistoryWindowTest, eventsSentBeforeTheWindowOpensFollowStartLoggerInOrder)
{
    HistoryLogLink link;
    link.add(std::make_unique<TraceError>(-1, 0, "malformed threshold one"));
    std::thread other([&link] { link.add(std::make_unique<TraceComment>("from another thread")); });
    // Joining before the second error is sent fixes the order of the three waiting events.
    other.join();
    link.add(std::make_unique<TraceError>(-1, 0, "malformed threshold two"));

    link.openWindow(area, 500);
    // Sent before settle(), so it also checks that a new event does not overtake the ones that
    // waited.
    link.add(std::make_unique<TraceComment>("after the window opened"));
    settle();
    TraceListBox* list = link.view()->list();
    EXPECT_EQ(rowTexts(*list),
              (std::vector<std::string>{"Start Logger", "malformed threshold one", "from another thread",
                                        "malformed threshold two", "after the window opened"}));
    EXPECT_NE(dynamic_cast<const TraceError*>(list->eventAt(1)), nullptr);
    // The window goes while the local link still exists. TearDown would destroy it only after the
    // link had gone out of scope; its own reset then finds nothing to do.
    window.reset();
}

TEST_F(HistoryWindowTest, theGlobalHistoryDeletesEventsOnceItsWindowIsGone)
{
    // The global link must have had a window first, otherwise it could still be in the state that
    // keeps events for later.
    open();
    window.reset();
    bool deleted = false;
    EXPECT_EQ(theHistoryLog.add(std::make_unique<CountedComment>(deleted)), -1);
    EXPECT_TRUE(deleted);
}

TEST_F(HistoryWindowTest, buttonsAndCommandsFollowTheirEnableRules)
{
    CLogWindowView* view = open();
    // Removes the "Start Logger" row too, so the rules are checked on a truly empty list.
    view->list()->clearAll();
    view->updateButtons();
    for (QPushButton* button :
         {view->firstButton(), view->previousButton(), view->nextButton(), view->lastButton()})
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    for (LogCommand command : {LogCommand::Copy, LogCommand::ClearAll, LogCommand::SelectAll,
                               LogCommand::Print, LogCommand::Save, LogCommand::SaveAs})
        EXPECT_FALSE(view->action(command)->isEnabled()) << static_cast<int>(command);

    addComments(*view->list(), 3);
    view->list()->add(std::make_unique<TraceError>(-1, 0, "an error"));
    settle();
    // Rows 0 to 2 are comments and row 3 is the error. With nothing selected, Next has the error
    // to go to, Previous has nothing, and Copy has no row to work on.
    EXPECT_TRUE(view->firstButton()->isEnabled());
    EXPECT_TRUE(view->nextButton()->isEnabled());
    EXPECT_FALSE(view->previousButton()->isEnabled());
    EXPECT_TRUE(view->action(LogCommand::ClearAll)->isEnabled());
    EXPECT_TRUE(view->action(LogCommand::Save)->isEnabled());
    EXPECT_FALSE(view->action(LogCommand::Copy)->isEnabled());

    // Next jumps over the comments to the error at row 3. No error follows it, so Next is
    // disabled, and the selection enables Copy.
    view->nextButton()->click();
    EXPECT_EQ(view->list()->selectedRowNumbers(), std::vector<int>{3});
    EXPECT_TRUE(view->action(LogCommand::Copy)->isEnabled());
    EXPECT_FALSE(view->nextButton()->isEnabled());

    // Clear removes just the selected row, leaving the three comments. The selection goes with it,
    // so Copy is disabled again.
    view->action(LogCommand::Clear)->trigger();
    EXPECT_EQ(view->list()->rowCount(), 3);
    EXPECT_FALSE(view->action(LogCommand::Copy)->isEnabled());
}

TEST_F(HistoryWindowTest, addNoteAddsTheTextTrimmedAtTheRightOnlyWhenSomethingRemains)
{
    CLogWindowView* view = open();
    TraceListBox* list = view->list();

    answerNextNote(QStringLiteral("  checked the antenna \t "), true);
    view->addNoteButton()->click();
    ASSERT_EQ(list->rowCount(), 2);
    const auto* note = dynamic_cast<const TraceNote*>(list->eventAt(1));
    ASSERT_NE(note, nullptr);
    // The trailing blank, tab and blank are cut, while the two leading blanks stay.
    EXPECT_EQ(note->text, "  checked the antenna");
    EXPECT_EQ(note->index, -1);

    // Blanks alone trim down to nothing, so accepting the dialog adds no row, just like cancelling
    // it.
    answerNextNote(QStringLiteral("   "), true);
    view->addNoteButton()->click();
    answerNextNote(QStringLiteral("cancelled"), false);
    view->addNoteButton()->click();
    EXPECT_EQ(list->rowCount(), 2);
}

TEST_F(HistoryWindowTest, saveToFileBoxIsUncheckedAgainWhenTheDialogIsCancelled)
{
    CLogWindowView* view = open();
    QTemporaryDir directory;
    std::string answer;
    // An empty answer plays the cancelled dialog. The asker refers to locals of this test, so no
    // name may be asked for after it returns.
    view->list()->setFileNameAsker([&answer](const std::string&, std::string& fileName) {
        fileName = answer;
        return !answer.empty();
    });

    // The click checks the box first; the refused name must then bring it back in line with the
    // list, which is not saving.
    view->saveToFileBox()->click();
    EXPECT_FALSE(view->saveToFileBox()->isChecked());
    EXPECT_FALSE(view->list()->savingToFile());

    answer = directory.filePath(QStringLiteral("history.log")).toStdString();
    view->saveToFileBox()->click();
    EXPECT_TRUE(view->saveToFileBox()->isChecked());
    EXPECT_TRUE(view->list()->savingToFile());
    view->saveToFileBox()->click();
    EXPECT_FALSE(view->list()->savingToFile());
}

TEST_F(HistoryWindowTest, saveAndSaveAsAskForANameOnlyWhileNoneIsChosen)
{
    CLogWindowView* view = open();
    QTemporaryDir directory;
    const std::string fileName = directory.filePath(QStringLiteral("history.log")).toStdString();
    std::vector<std::string> titles;
    view->list()->setFileNameAsker([&](const std::string& title, std::string& chosen) {
        titles.push_back(title);
        chosen = fileName;
        return true;
    });
    addComments(*view->list(), 2);
    // Brings the actions up to date with the new rows at once. A disabled QAction ignores
    // trigger(), so a stale state would make the save below do nothing.
    view->updateButtons();

    view->action(LogCommand::SaveAs)->trigger();
    // The title is the one for Save: this command asks just while no name is stored, unlike
    // saveToFile(false) on the list, which asks even when one is.
    EXPECT_EQ(titles, std::vector<std::string>{"Save Trace Log"});
    view->list()->add(std::make_unique<TraceComment>("after the first save"));
    view->updateButtons();
    view->action(LogCommand::SaveAs)->trigger();
    view->action(LogCommand::Save)->trigger();
    EXPECT_EQ(titles.size(), 1u) << "a chosen name is used again";
    QFile file(QString::fromStdString(fileName));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Each row ends in one "\r\n", so the count equals the number of rows: "Start Logger", two
    // comments and the later one make 4.
    EXPECT_EQ(file.readAll().count("\r\n"), view->list()->rowCount());
}

// Screen readers and automation tools toggle the box without a click.
TEST_F(HistoryWindowTest, saveToFileBoxFollowsItsAccessibleToggleActionAndARealClick)
{
    CLogWindowView* view = open();
    TraceListBox* list = view->list();
    QCheckBox* box = view->saveToFileBox();
    QTemporaryDir directory;
    const std::string fileName = directory.filePath(QStringLiteral("history.log")).toStdString();
    std::string answer;
    int asked = 0;
    list->setFileNameAsker([&](const std::string&, std::string& chosen) {
        ++asked;
        chosen = answer;
        return !answer.empty();
    });

    // The toggle action changes the box without a click, so a handler tied to clicks alone would
    // miss it and asked would stay 0.
    doAccessibleAction(box, QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(box->isChecked()) << "cancelled: unchecked again";
    EXPECT_FALSE(list->savingToFile());

    answer = fileName;
    doAccessibleAction(box, QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(box->isChecked());
    ASSERT_TRUE(list->savingToFile());
    list->add(std::make_unique<TraceComment>("appended"));
    // Row 0, "Start Logger", was written when saving began; row 1 was appended afterwards.
    const std::string savedLines =
        list->eventAt(0)->getLine() + "\r\n" + list->eventAt(1)->getLine() + "\r\n";
    QFile file(QString::fromStdString(fileName));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), savedLines);
    file.close();

    doAccessibleAction(box, QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(list->savingToFile());
    list->add(std::make_unique<TraceComment>("not appended"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), savedLines);
    file.close();
    // Sets the box from the list's state. If that ran the command as a user's toggle does, the
    // asker could be called again and asked would grow.
    view->updateButtons();
    EXPECT_EQ(asked, 2) << "showing the list's state runs no command";

    // Exactly one command per real click.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    // A check box reacts to clicks on its indicator and label, not on the empty space of a wide
    // widget. Half the height in from the left edge falls on the indicator.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
    // Switching saving on asks again even though a name was chosen before, so one click raises the
    // count from 2 to 3.
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(list->savingToFile());
}

TEST_F(HistoryWindowTest, logButtonsWorkThroughTheirAccessiblePressAction)
{
    CLogWindowView* view = open();
    TraceListBox* list = view->list();
    addComments(*list, 3);
    list->add(std::make_unique<TraceError>(-1, 0, "first error"));
    addComments(*list, 3, "more ");
    list->add(std::make_unique<TraceError>(-1, 0, "second error"));
    // Rows are now 0 "Start Logger", 1 to 3 comments, 4 the first error, 5 to 7 comments and 8 the
    // second error.
    settle();
    auto press = [](QPushButton* button) {
        bool clicked = false;
        QMetaObject::Connection connection =
            QObject::connect(button, &QPushButton::clicked, [&clicked] { clicked = true; });
        doAccessibleAction(button, QAccessibleActionInterface::pressAction());
        // The press action animates the button, so clicked comes later from the event loop. Slots
        // run in the order they were connected, so the flag is set after slots connected to the
        // signal earlier have finished.
        EXPECT_TRUE(QTest::qWaitFor([&clicked] { return clicked; }, 2000)) << button->text().toStdString();
        // The lambda refers to the local flag, so it must not stay connected once press returns.
        QObject::disconnect(connection);
    };

    press(view->nextButton());
    EXPECT_EQ(list->selectedRowNumbers(), std::vector<int>{4});
    press(view->nextButton());
    EXPECT_EQ(list->selectedRowNumbers(), std::vector<int>{8});
    press(view->previousButton());
    EXPECT_EQ(list->selectedRowNumbers(), std::vector<int>{4});
    // The last button goes to row 8, here both the last row and the last error. The first button
    // goes to row 0, which is no error.
    press(view->lastButton());
    EXPECT_EQ(list->selectedRowNumbers(), std::vector<int>{8});
    press(view->firstButton());
    EXPECT_EQ(list->selectedRowNumbers(), std::vector<int>{0});

    // The answer is set up first because the press opens a modal dialog, whose event loop runs
    // inside the wait in press.
    answerNextNote(QStringLiteral("pressed by a screen reader"), true);
    press(view->addNoteButton());
    ASSERT_EQ(list->rowCount(), 10);
    EXPECT_EQ(textAfterTime(*list, 9), "pressed by a screen reader");
}

TEST_F(HistoryWindowTest, buttonsAndRowsAreReadableByAccessibilityTools)
{
    CLogWindowView* view = open();
    for (QPushButton* button : {view->firstButton(), view->previousButton(), view->nextButton(),
                                view->lastButton(), view->addNoteButton()}) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(accessible, nullptr);
        // Screen readers speak the accessible name, so it has to match the text shown on the
        // button.
        EXPECT_EQ(accessible->text(QAccessible::Name), button->text());
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(view->saveToFileBox())->text(QAccessible::Name),
              QStringLiteral("Save to File"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(view->list())->text(QAccessible::Name),
              QStringLiteral("History"));
}

class DebugLogTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        testApplication();
        // Created without a parent, so the fixture deletes the dialog itself.
        dialog = theDebugLog.createWindow(nullptr, 500);
    }

    void TearDown() override { delete dialog; }

    DebugLogDialog* dialog = nullptr;
};

TEST_F(DebugLogTest, keepsLinesWhileHiddenAndTogglesWithTheMenuText)
{
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(theDebugLog.menuText(), "Show Logger\tCtrl+L");
    std::thread channel([] { theDebugLog.add(std::make_unique<TraceNote>(-1, "from the channel")); });
    channel.join();
    settle();
    // The hidden dialog collects events as well. The single row shows that, unlike the History
    // window, no "Start Logger" line is added.
    ASSERT_EQ(dialog->list()->rowCount(), 1);
    EXPECT_TRUE(dialog->list()->showThreadColumn());

    theDebugLog.toggle();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Debug Log"));
    // The menu text follows the dialog's visibility; the part after the tab is the shortcut.
    EXPECT_EQ(theDebugLog.menuText(), "Hide Logger\tCtrl+L");
    theDebugLog.toggle();
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(DebugLogTest, okCancelAndCtrlLHideTheDialogWithoutLosingLines)
{
    theDebugLog.add(std::make_unique<TraceComment>("kept"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    for (QDialogButtonBox::StandardButton which : {QDialogButtonBox::Ok, QDialogButtonBox::Cancel}) {
        theDebugLog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        // Either button just hides the dialog. It is shown again in the next round, and the row
        // count at the end proves that its list survived.
        buttons->button(which)->click();
        EXPECT_FALSE(dialog->isVisible());
    }
    theDebugLog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    dialog->activateWindow();
    // The key is sent to the list and not to the dialog, so the shortcut has to work while the
    // list has the keyboard.
    QTest::keyClick(dialog->list(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->list()->rowCount(), 1);
}

} // namespace
