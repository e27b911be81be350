#include "thresholds/ThresholdMessageWindow.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace {

class ThresholdMessageWindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        application = new QApplication(argc, argv);
    }

    void TearDown() override
    {
        if (ThresholdMessageWindow* window = ThresholdMessageWindow::existing())
            window->hide();
    }

    // Runs the GUI thread's queue until `done` holds or a second has passed.
    template <typename Predicate> static bool processUntil(Predicate done)
    {
        for (int i = 0; i < 100 && !done(); ++i)
            QTest::qWait(10);
        return done();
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
    ASSERT_TRUE(processUntil(windowVisible));
    ThresholdMessageWindow* window = ThresholdMessageWindow::existing();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Threshhold"));
    EXPECT_EQ(window->text(), "Signal lost");
    EXPECT_FALSE(window->isModal());

    ThresholdMessageWindow::post("Cipher off");
    QTest::qWait(50);
    EXPECT_EQ(window->text(), "Signal lost");

    QTest::mouseClick(window->okButton(), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());

    ThresholdMessageWindow::post("Cipher off");
    ASSERT_TRUE(processUntil(windowVisible));
    EXPECT_EQ(ThresholdMessageWindow::existing(), window); // one window for the whole run
    EXPECT_EQ(window->text(), "Cipher off");
}

TEST_F(ThresholdMessageWindowTest, messagesFromAnotherThreadArriveInOrderAndOnlyTheFirstIsShown)
{
    std::thread channel([] {
        ThresholdMessageWindow::post("first\nline two");
        ThresholdMessageWindow::post("second");
    });
    channel.join();
    ASSERT_TRUE(processUntil(windowVisible));
    QTest::qWait(50);
    EXPECT_EQ(ThresholdMessageWindow::existing()->text(), "first\nline two");
}
