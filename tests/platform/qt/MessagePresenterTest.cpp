/*
 * Checks how message boxes are answered, first by a scripted presenter and then by real Qt boxes
 * with simulated clicks. In both tests a second thread asks the question, and in the Qt test the
 * main thread keeps the event loop going meanwhile.
 */
#include "platform/qt/GuiThread.h"
#include "platform/qt/QtMessagePresenter.h"
#include "tests/support/ScriptedMessagePresenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(MessagePresenter, scriptedPresenterAnswersBoxesFromAnyThread)
{
    ScriptedMessagePresenter presenter;
    // The scripted answer serves one box. The second call finds none left and gets ANSWER_OK.
    presenter.answerNext(ANSWER_RETRY);
    int answer = 0;
    std::thread other([&] { answer = MessagePresenter::show("from channel", MB_RETRYCANCEL); });
    other.join();
    EXPECT_EQ(answer, ANSWER_RETRY);
    EXPECT_EQ(MessagePresenter::show("second"), ANSWER_OK);
    ASSERT_EQ(presenter.shown().size(), 2u);
    EXPECT_EQ(presenter.shown()[0].text, "from channel");
    EXPECT_EQ(presenter.shown()[0].type, unsigned(MB_RETRYCANCEL));
}

TEST(MessagePresenter, qtPresenterMapsPressedButtonToAnswerCode)
{
    // QApplication keeps references to argc and argv, so they must stay alive as long as it does.
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QtMessagePresenter presenter;

    struct Case {
        unsigned type;
        QMessageBox::StandardButton press;
        int expected;
    };
    const Case cases[] = {
        {MB_OK, QMessageBox::Ok, ANSWER_OK},
        {MB_RETRYCANCEL, QMessageBox::Retry, ANSWER_RETRY},
        {MB_YESNOCANCEL, QMessageBox::No, ANSWER_NO},
        {MB_ABORTRETRYIGNORE | MB_ICONSTOP, QMessageBox::Ignore, ANSWER_IGNORE},
    };
    for (const Case& c : cases) {
        QTimer clicker;
        // The box appears at some later moment, so the timer looks for it every 10 ms and does
        // nothing until a modal box is active.
        QObject::connect(&clicker, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->button(c.press)->click();
        });
        clicker.start(10);
        std::atomic<int> answer{-1};
        std::thread other([&] { answer = presenter.present("question", c.type); });
        // The box needs this thread's event loop; a plain join here would block it and never end.
        // The start value -1 is none of the expected codes, so it marks a pending answer.
        while (answer == -1)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        other.join();
        EXPECT_EQ(answer, c.expected) << "type " << c.type;
    }
}
