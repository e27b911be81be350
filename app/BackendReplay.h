#pragma once

#include "app/Backend.h"
#include "recording/RecordingReader.h"

#include <QElapsedTimer>

class KVTChannel;

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class QObject;
class QTimer;

// Plays the recording named by "ReplayFile" into the pages: every recorded delivery is
// delivered again through the channel, in order, at the pace it was recorded (times the
// speed), so that thresholds fire again and the History fills as it did. The colours a backend
// sent are sent again in their place among the values; the colours thresholds gave are not,
// as the thresholds give them again. Recorded History rows are not added again: the value
// rows and the thresholds' rows come again from the deliveries themselves. A file that is not a
// good recording is reported with a message box and nothing is played.
//
// The replay bar steers it with play(), pause(), seek() and setSpeed(). Seeking delivers at
// once the latest value of every item at the moment sought, looked up per item through the
// recording's index, and playing goes on from there.
//
// Threads: initialize(), poll(), shutdown() and the playing itself run on the channel thread.
// play(), pause() and seek() may be called from any thread: they hand the request over to the
// channel thread as a posted call and return at once. setSpeed() and the getters are atomic.
class BackendReplay : public Backend {
  public:
    static constexpr int kTickMs = 10;
    // Deliveries read from the file at a time, and the most one tick delivers when playing as
    // fast as possible, so that the channel thread still sees its quit request.
    static constexpr int kChunk = 20000;

    BackendReplay();
    ~BackendReplay() override;

    int initialize(KVTChannel& channel) override;
    PollOutcome poll() override { return PollOutcome::Idle; }
    void stop() override {}
    void shutdown() override;

    // 1.0 plays at the recorded pace, 2.0 twice as fast; 0 as fast as possible.
    void setSpeed(double speed) { speed_.store(speed); }
    double speed() const { return speed_.load(); }
    // Playing after the end starts again from the beginning.
    void play();
    void pause();
    void seek(std::int64_t timeUs);

    // True once the recording is open and the requests above are taken.
    bool isReady() const { return ready_.load(std::memory_order_acquire); }
    bool isPlaying() const { return playing_.load(); }
    // True once every delivery of the recording was played (until the next seek).
    bool hasFinished() const { return finished_.load(); }
    // Time of the last delivery, and the recording time reached, in microseconds.
    std::int64_t durationUs() const { return durationUs_.load(); }
    std::int64_t positionUs() const { return positionUs_.load(); }

  private:
    void tick();
    bool refill();
    bool refillColours();
    // Sends the next value or backend colour if it is due by playedUs_; false when nothing is.
    bool deliverNextDue(KVTChannel& channel);
    static void sendColour(KVTChannel& channel, const RecordingReader::ColourDelivery& colour);
    void finish();
    void startPlaying();
    void stopPlaying();
    void seekNow(std::int64_t timeUs);
    void publishPosition();

    KVTChannel* channel_ = nullptr; // channel thread only
    RecordingReader reader_;
    std::vector<RecordingReader::Delivery> pending_;
    std::size_t next_ = 0;
    std::int64_t lastSeq_ = 0;
    bool valuesExhausted_ = false;
    std::vector<RecordingReader::ColourDelivery> colours_;
    std::size_t nextColour_ = 0;
    std::int64_t lastColourSeq_ = 0;
    bool coloursExhausted_ = false;
    std::int64_t lastDeliveredUs_ = 0;
    double playedUs_ = 0; // recording time reached so far
    QElapsedTimer clock_;
    std::unique_ptr<QTimer> timer_;
    // Lives on the channel thread and for the life of the backend: requests are posted to it.
    std::unique_ptr<QObject> requests_;
    std::atomic<double> speed_{1.0};
    std::atomic<bool> ready_{false};
    std::atomic<bool> playing_{false};
    std::atomic<bool> finished_{false};
    std::atomic<std::int64_t> durationUs_{0};
    std::atomic<std::int64_t> positionUs_{0};
};
