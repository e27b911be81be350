#include "LogTestSupport.h"

#include "tracelog/CAddNoteDlg.h"
#include "tracelog/CLogWindowView.h"
#include "tracelog/DebugLogDialog.h"
#include "tracelog/DebugLogLink.h"
#include "tracelog/HistoryLogLink.h"
#include "tracelog/KVTLogFrame.h"
#include "tracelog/TraceNote.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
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
    CountedComment(bool& deleted) : TraceComment("counted"), deleted_(deleted) {}
    ~CountedComment() override { deleted_ = true; }

private:
    bool& deleted_;
};

// Answers the next modal "Add Trace Note" dialog with the text, or cancels it.
void answerNextNote(const QString& text, bool accept)
{
    QTimer::singleShot(0, [text, accept] {
        auto* dialog = qobject_cast<CAddNoteDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Add Trace Note"));
        dialog->edit()->setText(text);
        accept ? dialog->accept() : dialog->reject();
    });
}

class HistoryWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApplication();
        window = std::make_unique<QMainWindow>();
        area = new QMdiArea;
        window->setCentralWidget(area);
        window->resize(700, 400);
        window->show();
    }

    void TearDown() override { window.reset(); }

    CLogWindowView* open(int loggerLimit = 500)
    {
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
    ASSERT_EQ(list->rowCount(), 20);
    EXPECT_EQ(textAfterTime(*list, 0), "Start Logger");
    EXPECT_EQ(textAfterTime(*list, 1), "Entries have been deleted from log window (7) (but not from Log File)");
    EXPECT_EQ(textAfterTime(*list, 2), "event 8");
}

TEST_F(HistoryWindowTest, eventsWithoutAWindowAreDeletedAndAnsweredWithMinusOne)
{
    bool deleted = false;
    EXPECT_EQ(theHistoryLog.add(std::make_unique<CountedComment>(deleted)), -1);
    EXPECT_TRUE(deleted);

    open();
    deleted = false;
    EXPECT_EQ(theHistoryLog.add(std::make_unique<CountedComment>(deleted)), 1);
    EXPECT_FALSE(deleted);

    window.reset();
    EXPECT_TRUE(deleted) << "the list owned it";
    deleted = false;
    int result = 0;
    std::thread channel([&] { result = theHistoryLog.add(std::make_unique<CountedComment>(deleted)); });
    channel.join();
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(deleted);
}

TEST_F(HistoryWindowTest, buttonsAndCommandsFollowTheirEnableRules)
{
    CLogWindowView* view = open();
    view->list()->clearAll();
    view->updateButtons();
    for (QPushButton* button : {view->firstButton(), view->previousButton(), view->nextButton(), view->lastButton()})
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    for (LogCommand command : {LogCommand::Copy, LogCommand::ClearAll, LogCommand::SelectAll,
                               LogCommand::Print, LogCommand::Save, LogCommand::SaveAs})
        EXPECT_FALSE(view->action(command)->isEnabled()) << static_cast<int>(command);

    addComments(*view->list(), 3);
    view->list()->add(std::make_unique<TraceError>(-1, 0, "an error"));
    settle();
    EXPECT_TRUE(view->firstButton()->isEnabled());
    EXPECT_TRUE(view->nextButton()->isEnabled());
    EXPECT_FALSE(view->previousButton()->isEnabled());
    EXPECT_TRUE(view->action(LogCommand::ClearAll)->isEnabled());
    EXPECT_TRUE(view->action(LogCommand::Save)->isEnabled());
    EXPECT_FALSE(view->action(LogCommand::Copy)->isEnabled());

    view->nextButton()->click();
    EXPECT_EQ(view->list()->selectedRowNumbers(), std::vector<int>{3});
    EXPECT_TRUE(view->action(LogCommand::Copy)->isEnabled());
    EXPECT_FALSE(view->nextButton()->isEnabled());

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
    EXPECT_EQ(note->text, "  checked the antenna");
    EXPECT_EQ(note->index, -1);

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
    view->list()->setFileNameAsker([&answer](const std::string&, std::string& fileName) {
        fileName = answer;
        return !answer.empty();
    });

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

TEST_F(HistoryWindowTest, buttonsAndRowsAreReadableByAccessibilityTools)
{
    CLogWindowView* view = open();
    for (QPushButton* button : {view->firstButton(), view->previousButton(), view->nextButton(),
                                view->lastButton(), view->addNoteButton()}) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(accessible, nullptr);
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
    ASSERT_EQ(dialog->list()->rowCount(), 1);
    EXPECT_TRUE(dialog->list()->showThreadColumn());

    theDebugLog.toggle();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Debug Log"));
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
        buttons->button(which)->click();
        EXPECT_FALSE(dialog->isVisible());
    }
    theDebugLog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    dialog->activateWindow();
    QTest::keyClick(dialog->list(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->list()->rowCount(), 1);
}

} // namespace
