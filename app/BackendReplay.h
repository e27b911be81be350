#pragma once

#include "app/Backend.h"
#include "recording/RecordingReader.h"

#include <QElapsedTimer>

#include <atomic>
#include <memory>
#include <vector>

class QTimer;

// Plays the recording named by "ReplayFile" into the pages: every recorded delivery is
// delivered again through the channel, in order, at the pace it was recorded (times the
// speed), so that thresholds fire again and the History fills as it did. A file that is not a
// good recording is reported with a message box and nothing is played.
//
// Threads: everything on the channel thread, except setSpeed() (any thread; atomic).
class BackendReplay : public Backend {
  public:
    static constexpr int kTickMs = 10;
    // Deliveries read from the file at a time, and the most one tick delivers when playing as
    // fast as possible, so that the channel thread still sees its quit request.
    static constexpr int kChunk = 20000;

    BackendReplay();
    ~BackendReplay() override;

    int initialize() override;
    PollOutcome poll() override { return PollOutcome::Idle; }
    void stop() override {}
    void shutdown() override;

    // 1.0 plays at the recorded pace, 2.0 twice as fast; 0 as fast as possible.
    void setSpeed(double speed) { speed_.store(speed); }
    // True once every delivery of the recording was played.
    bool hasFinished() const { return finished_.load(); }

  private:
    void tick();
    bool refill();

    RecordingReader reader_;
    std::vector<RecordingReader::Delivery> pending_;
    std::size_t next_ = 0;
    std::int64_t lastSeq_ = 0;
    double playedUs_ = 0; // recording time reached so far
    QElapsedTimer clock_;
    std::unique_ptr<QTimer> timer_;
    std::atomic<double> speed_{1.0};
    std::atomic<bool> finished_{false};
};
