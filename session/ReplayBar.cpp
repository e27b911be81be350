/*
 * A toolbar that shows the state of a replay and steers it. A timer calls refresh(), which polls
 * the feed and updates the controls, while user input goes straight to the feed as play, pause,
 * speed or seek. feed_ stays null until findFeed_ returns a feed that is ready; from then on the
 * pointer is kept and not looked up again, so that feed must live as long as the bar uses it. The
 * feed counts in microseconds, the slider in milliseconds.
 */
#include "session/ReplayBar.h"

#include "session/ReplayFeed.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QTimer>

namespace {

struct SpeedEntry {
    const char* text;
    double speed; // 0: as fast as possible
};

constexpr SpeedEntry kSpeeds[] = {
    {"1x", 1.0}, {"2x", 2.0}, {"5x", 5.0}, {"20x", 20.0}, {"As fast as possible", 0.0},
};

// The slider counts milliseconds: an int holds more than 24 days of recording.
int sliderValue(std::int64_t microseconds)
{
    // 90,500,000 microseconds give 90500. Clamping comes before the cast, so a longer recording
    // stays at the largest int instead of wrapping.
    return static_cast<int>(std::min<std::int64_t>(microseconds / 1000, INT32_MAX));
}

} // namespace

ReplayBar::ReplayBar(std::function<ReplayFeed*()> findFeed, QWidget* parent)
    : QToolBar("Replay", parent), findFeed_(std::move(findFeed)), playPause_(new QAction(this)),
      speed_(new QComboBox), position_(new QSlider(Qt::Horizontal)), time_(new QLabel),
      refreshTimer_(new QTimer(this))
{
    setObjectName("ReplayToolBar");
    setAccessibleName("Replay");
    setIconSize(QSize(16, 15));
    setMovable(false);

    connect(playPause_, &QAction::triggered, this, &ReplayBar::playOrPause);
    addAction(playPause_);

    for (const SpeedEntry& entry : kSpeeds)
        speed_->addItem(entry.text, entry.speed);
    speed_->setAccessibleName("Replay speed");
    speed_->setToolTip("Replay speed");
    // Connected after the entries are in, since adding the first one already changes the current
    // index.
    connect(speed_, &QComboBox::currentIndexChanged, this, &ReplayBar::speedChosen);
    addWidget(speed_);

    position_->setAccessibleName("Replay position");
    position_->setMinimumWidth(240);
    position_->setRange(0, 0);
    // A value set by the user (keys, clicks, the end of a drag) seeks; values the bar shows
    // are set with the signals blocked.
    connect(position_, &QSlider::valueChanged, this, [this] {
        // A drag changes the value at every step; skipping those leaves one seek, made on release.
        if (!position_->isSliderDown())
            positionChosen();
    });
    connect(position_, &QSlider::sliderReleased, this, &ReplayBar::positionChosen);
    // During a drag only the time label follows the handle; the replay itself does not move.
    connect(position_, &QSlider::sliderMoved, this, [this](int value) {
        if (feed_ != nullptr)
            showTime(std::int64_t{value} * 1000, feed_->durationUs());
    });
    addWidget(position_);

    time_->setAccessibleName("Replay time");
    // Reserves room for a full text, so the label does not change width as the digits do.
    time_->setMinimumWidth(time_->fontMetrics().horizontalAdvance(" 00:00:00 / 00:00:00 "));
    time_->setAlignment(Qt::AlignCenter);
    addWidget(time_);

    connect(refreshTimer_, &QTimer::timeout, this, &ReplayBar::refresh);
    refreshTimer_->start(kRefreshPeriodMs);
    refresh();
}

QString ReplayBar::timeText(std::int64_t microseconds)
{
    // Parts of a second are dropped and negative times show as zero. 5,025,900,000 microseconds
    // are 5025 seconds: 1 hour, 83 % 60 = 23 minutes and 45 seconds, shown as 01:23:45.
    const std::int64_t seconds = std::max<std::int64_t>(microseconds, 0) / 1000000;
    return QString("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QChar('0'))
        .arg(seconds / 60 % 60, 2, 10, QChar('0'))
        .arg(seconds % 60, 2, 10, QChar('0'));
}

ReplayFeed* ReplayBar::feed()
{
    if (feed_ == nullptr) {
        ReplayFeed* found = findFeed_();
        if (found != nullptr && found->isReady()) {
            feed_ = found;
            feed_->setSpeed(speed_->currentData().toDouble()); // chosen before it was ready
        }
    }
    return feed_;
}

void ReplayBar::refresh()
{
    ReplayFeed* replay = feed();
    // feed() checks readiness only when it first takes a feed, so it is asked again on every
    // refresh.
    const bool ready = replay != nullptr && replay->isReady();
    for (QWidget* control : {static_cast<QWidget*>(speed_), static_cast<QWidget*>(position_)})
        control->setEnabled(ready);
    playPause_->setEnabled(ready);
    const bool playing = ready && replay->isPlaying();
    const QString action = playing ? "Pause" : "Play";
    // The text tells which state is shown, so the icon is replaced only when that state changes
    // and not at every tick.
    if (playPause_->text() != action) {
        playPause_->setText(action);
        playPause_->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    }
    if (!ready) {
        showTime(0, 0);
        return;
    }
    // While the user holds the handle, a refresh must not pull it back to the replay's position.
    if (position_->isSliderDown())
        return;
    // Without this, setValue() would reach positionChosen() through valueChanged and make the
    // replay seek at every tick.
    const QSignalBlocker blocker(position_);
    // The maximum comes first because a slider clamps its value to the range: with the initial
    // range of 0 to 0, a value of 5000 would become 0.
    position_->setMaximum(sliderValue(replay->durationUs()));
    position_->setValue(sliderValue(replay->positionUs()));
    showTime(replay->positionUs(), replay->durationUs());
}

void ReplayBar::playOrPause()
{
    if (feed_ == nullptr)
        return;
    if (feed_->isPlaying())
        feed_->pause();
    else
        feed_->play();
}

void ReplayBar::speedChosen(int entry)
{
    // Without a feed the choice simply stays in the box, and feed() applies it later.
    if (feed_ != nullptr)
        feed_->setSpeed(speed_->itemData(entry).toDouble());
}

void ReplayBar::positionChosen()
{
    if (feed_ == nullptr)
        return;
    // Widened before multiplying: one hour is 3,600,000 milliseconds, and a thousand times that no
    // longer fits a 32-bit int.
    const std::int64_t target = std::int64_t{position_->value()} * 1000;
    feed_->seek(target);
    // Shows the chosen time at once rather than at the next tick.
    showTime(target, feed_->durationUs());
}

void ReplayBar::showTime(std::int64_t positionUs, std::int64_t durationUs)
{
    time_->setText(timeText(positionUs) + " / " + timeText(durationUs));
}
