// The replay bar steering a running replay: pausing stops the deliveries, the speed sets the
// pace, and seeking shows at once the values of the moment sought, as the pages show them.

#include "../app/AppTestSupport.h"
#include "../app/TimedRecording.h"

#include "app/BackendReplay.h"
#include "app/CKVTApp.h"
#include "app/CMainFrame.h"
#include "app/ProcessModel.h"
#include "session/ReplayBar.h"
#include "session/ReplayFeed.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <memory>
#include <vector>

namespace {

testing::Environment* const qtEnvironment = testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

// RxLev takes the values 1 to 1000, one every 100 ms (so the value is ten times the second);
// NC_RxLev[2] is 7 from 1 s and 9 from 80 s.
constexpr int kRxLevValues = 1000;

std::vector<TimedValue> driveDeliveries()
{
    std::vector<TimedValue> deliveries;
    for (int k = 1; k <= kRxLevValues; ++k) {
        deliveries.push_back({std::int64_t{k} * 100000, "RxLev", -1, std::to_string(k)});
        if (k == 10)
            deliveries.push_back({1000000, "NC_RxLev", 2, "7"});
        if (k == 800)
            deliveries.push_back({80000000, "NC_RxLev", 2, "9"});
    }
    return deliveries;
}

class ReplayBarTest : public testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        directory_ = std::make_unique<WorkingDirectory>();
        writeTimedRecording((directory_->path() + "/drive.kvtrec").toStdString(), driveDeliveries());
        directory_->write("KVT.ini", settingsText("SingleProcess", "Replay",
                                                  "  <GuiDefinitionFile>pages.xml</GuiDefinitionFile>\n"
                                                  "  <ReplayFile>drive.kvtrec</ReplayFile>\n"));
        directory_->copyFixture("three_pages.xml", "pages.xml");
        presenter_ = std::make_unique<ScriptedMessagePresenter>();
        app_ = std::make_unique<CKVTApp>();
        started_ = app_->initInstance();
    }

    static void TearDownTestSuite()
    {
        app_->mainFrame()->close();
        eventually([] { return !app_->mainFrame()->isVisible(); }, 5000ms);
        // Gone before the program's static objects, which the application refers to.
        app_.reset();
        presenter_.reset();
        directory_.reset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(started_);
        bar_ = app_->mainFrame()->replayBar();
        ASSERT_NE(bar_, nullptr);
        ASSERT_TRUE(eventually([this] { return bar_->playPauseAction()->isEnabled(); }, 5000ms));
        auto* backend = dynamic_cast<BackendReplay*>(getBackendIfCreated());
        ASSERT_NE(backend, nullptr);
        feed_ = &backend->feed();
        EXPECT_TRUE(presenter_->texts().empty());
    }

    // The text of the page control named `name`, as the page shows it.
    static QString shown(const QString& name)
    {
        for (QLineEdit* box : app_->mainFrame()->findChildren<QLineEdit*>()) {
            if (box->accessibleName() == name)
                return box->text();
        }
        return "<no control>";
    }

    static int shownRxLev() { return shown("RxLev").toInt(); }

    void setPlaying(bool playing)
    {
        if (feed_->isPlaying() != playing)
            bar_->playPauseAction()->trigger();
        ASSERT_TRUE(eventually([&] { return feed_->isPlaying() == playing; }, 2000ms));
        // The bar shows the state it passed on.
        ASSERT_TRUE(eventually(
            [&] { return bar_->playPauseAction()->text() == (playing ? "Pause" : "Play"); }, 1000ms));
    }

    void chooseSpeed(const QString& text)
    {
        const int entry = bar_->speedBox()->findText(text);
        ASSERT_GE(entry, 0) << text.toStdString();
        bar_->speedBox()->setCurrentIndex(entry);
    }

    void seekTo(int milliseconds) { bar_->positionSlider()->setValue(milliseconds); }

    // RxLev values delivered per second of wall time while playing until `count` more values
    // were shown (or five seconds passed).
    double rxLevRate(int count)
    {
        const int before = shownRxLev();
        QElapsedTimer clock;
        clock.start();
        setPlaying(true);
        eventually([&] { return shownRxLev() >= before + count; }, 5000ms);
        setPlaying(false);
        return (shownRxLev() - before) * 1000.0 / static_cast<double>(clock.elapsed());
    }

    static inline std::unique_ptr<WorkingDirectory> directory_;
    static inline std::unique_ptr<ScriptedMessagePresenter> presenter_;
    static inline std::unique_ptr<CKVTApp> app_;
    static inline bool started_ = false;
    ReplayBar* bar_ = nullptr;
    ReplayFeed* feed_ = nullptr;
};

TEST_F(ReplayBarTest, pauseStopsTheDeliveriesAndPlayResumesThem)
{
    ASSERT_TRUE(eventually([] { return shownRxLev() >= 2; }, 5000ms)) << shown("RxLev").toStdString();
    setPlaying(false);
    const QString paused = shown("RxLev");
    const std::int64_t pausedAt = feed_->positionUs();
    // Nothing arrives in the time in which the recorded pace would bring five values.
    const auto moved = [&] { return shown("RxLev") != paused || feed_->positionUs() != pausedAt; };
    EXPECT_FALSE(eventually(moved, 600ms));
    EXPECT_EQ(shown("RxLev"), paused);
    EXPECT_EQ(feed_->positionUs(), pausedAt);
    EXPECT_EQ(bar_->playPauseAction()->text(), "Play");

    setPlaying(true);
    EXPECT_TRUE(eventually([&] { return shown("RxLev") != paused; }, 2000ms));
}

TEST_F(ReplayBarTest, speedSetsThePace)
{
    setPlaying(false);
    seekTo(10000);
    ASSERT_TRUE(eventually([] { return shownRxLev() == 100; }, 2000ms)) << shown("RxLev").toStdString();

    chooseSpeed("1x");
    const double atOne = rxLevRate(5); // ten values a second
    chooseSpeed("20x");
    const double atTwenty = rxLevRate(100); // two hundred a second
    EXPECT_GT(atOne, 2.0);
    EXPECT_LT(atOne, 20.0);
    EXPECT_GT(atTwenty, 80.0);

    // The rest of the recording, more than a minute at 20x, as fast as possible.
    chooseSpeed("As fast as possible");
    bar_->playPauseAction()->trigger(); // may end before the bar shows it playing
    EXPECT_TRUE(eventually([] { return shownRxLev() == kRxLevValues; }, 3000ms))
        << shown("RxLev").toStdString();
    EXPECT_TRUE(eventually([this] { return feed_->hasFinished() && !feed_->isPlaying(); }, 2000ms));
    EXPECT_TRUE(eventually([this] { return bar_->timeLabel()->text() == "00:01:40 / 00:01:40"; }, 1000ms))
        << bar_->timeLabel()->text().toStdString();
    chooseSpeed("1x");
}

TEST_F(ReplayBarTest, seekingShowsTheLatestValueOfEveryItemAtThatMoment)
{
    setPlaying(false);
    struct Moment {
        int ms;
        int rxLev;
        QString neighbour;
        QString label;
    };
    // Forward past the neighbour's later value and back before it, while paused: the values
    // come at once, each item's latest at the moment (not the latest of the whole recording).
    for (const Moment& moment :
         {Moment{50000, 500, "7", "00:00:50 / 00:01:40"}, Moment{85000, 850, "9", "00:01:25 / 00:01:40"},
          Moment{5050, 50, "7", "00:00:05 / 00:01:40"}}) {
        seekTo(moment.ms);
        EXPECT_TRUE(eventually(
            [&] { return shownRxLev() == moment.rxLev && shown("NC_RxLev[2]") == moment.neighbour; }, 2000ms))
            << moment.ms << ": RxLev " << shown("RxLev").toStdString() << ", NC_RxLev[2] "
            << shown("NC_RxLev[2]").toStdString();
        EXPECT_TRUE(eventually([&] { return bar_->timeLabel()->text() == moment.label; }, 1000ms))
            << bar_->timeLabel()->text().toStdString();
        EXPECT_EQ(bar_->positionSlider()->value(), moment.ms);
        EXPECT_FALSE(feed_->isPlaying());
    }

    // Playing goes on from the moment sought.
    seekTo(50000);
    ASSERT_TRUE(eventually([] { return shownRxLev() == 500; }, 2000ms));
    setPlaying(true);
    ASSERT_TRUE(eventually([] { return shownRxLev() != 500; }, 2000ms));
    setPlaying(false);
    EXPECT_GT(shownRxLev(), 500);
    EXPECT_LT(shownRxLev(), 520);
}

} // namespace
