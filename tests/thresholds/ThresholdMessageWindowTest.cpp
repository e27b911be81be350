/*
 * Posts messages to the one ThresholdMessageWindow of the process and checks which text it shows.
 * A post takes effect when its event is handled, so the tests wait until the window is visible or
 * deliver the posted events themselves. While the window is visible further messages are dropped,
 * so each test must begin with it hidden.
 */
#include "thresholds/ThresholdMessageWindow.h"
#include "tests/support/Eventually.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

class ThresholdMessageWindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        // QApplication keeps references to argc and argv, so they are static and outlive this
        // function.
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        application = new QApplication(argc, argv);
    }

    void TearDown() override
    {
        // A window left open would drop the next test's first message. The pointer is null if no
        // window has been made yet.
        if (ThresholdMessageWindow* window = ThresholdMessageWindow::existing())
            window->hide();
    }

    static QApplication* application;
};

QApplication* ThresholdMessageWindowTest::application = nullptr;

bool windowVisible()
{
    ThresholdMessageWindow* window = ThresholdMessageWindow::existing();
    return window != nullptr && window->isVisible();
}

} // namespace

TEST_F(ThresholdMessageWindowTest, showsTheTextDropsMessagesWhileVisibleAndOkHidesIt)
{
    ThresholdMessageWindow::post("Signal lost");
    ASSERT_TRUE(eventually(windowVisible, 1000ms));
    ThresholdMessageWindow* window = ThresholdMessageWindow::existing();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Threshhold"));
    EXPECT_EQ(window->text(), "Signal lost");
    EXPECT_FALSE(window->isModal());

    ThresholdMessageWindow::post("Cipher off");
    QCoreApplication::sendPostedEvents(); // the message has been handled, and dropped
    EXPECT_EQ(window->text(), "Signal lost");

    QTest::mouseClick(window->okButton(), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());

    ThresholdMessageWindow::post("Cipher off");
    ASSERT_TRUE(eventually(windowVisible, 1000ms));
    EXPECT_EQ(ThresholdMessageWindow::existing(), window); // one window for the whole run
    EXPECT_EQ(window->text(), "Cipher off");
}

TEST_F(ThresholdMessageWindowTest, messagesFromAnotherThreadArriveInOrderAndOnlyTheFirstIsShown)
{
    std::thread channel([] {
        ThresholdMessageWindow::post("first\nline two");
        ThresholdMessageWindow::post("second");
    });
    // After the join both messages have been posted, so the second cannot arrive later than the
    // checks below.
    channel.join();
    ASSERT_TRUE(eventually(windowVisible, 1000ms));
    QCoreApplication::sendPostedEvents(); // both messages have been handled
    EXPECT_EQ(ThresholdMessageWindow::existing()->text(), "first\nline two");
}
