#pragma once

#include <QToolBar>

#include <cstdint>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QSlider;
class QTimer;
class ReplayFeed;

// The replay bar of a replay: play/pause, the speed (1x, 2x, 5x, 20x, as fast as possible), a
// position slider that seeks, and the time reached against the recording's length. It shows
// the replay feed's state a few times a second and passes the user's choices on; the feed
// takes them over on its own thread.
//
// The feed is looked up through `findFeed` until it is ready (the channel thread makes it
// after the bar exists); until then the bar is disabled.
//
// Threads: GUI thread only.
class ReplayBar : public QToolBar {
  public:
    static constexpr int kRefreshPeriodMs = 100;

    explicit ReplayBar(std::function<ReplayFeed*()> findFeed, QWidget* parent = nullptr);

    QAction* playPauseAction() const { return playPause_; }
    QComboBox* speedBox() const { return speed_; }
    QSlider* positionSlider() const { return position_; }
    QLabel* timeLabel() const { return time_; }

    // "hh:mm:ss" of a time in microseconds.
    static QString timeText(std::int64_t microseconds);

  private:
    ReplayFeed* feed();
    void refresh();
    void playOrPause();
    void speedChosen(int entry);
    void positionChosen();
    void showTime(std::int64_t positionUs, std::int64_t durationUs);

    std::function<ReplayFeed*()> findFeed_;
    ReplayFeed* feed_ = nullptr;
    QAction* playPause_;
    QComboBox* speed_;
    QSlider* position_;
    QLabel* time_;
    QTimer* refreshTimer_;
};
