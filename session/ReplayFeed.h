#pragma once

#include "recording/RecordingReader.h"

#include <QElapsedTimer>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KVTChannel;
class QObject;
class QTimer;

// Plays a recording into a channel: every recorded delivery is delivered again through the
// channel, in order, at the pace it was recorded (times the speed), so that thresholds fire
// again and the History fills as it did. The colours a backend sent are sent again in their
// place among the values; the colours thresholds gave are not, as the thresholds give them
// again. Recorded History rows are not added again: the value rows and the thresholds' rows
// come again from the deliveries themselves. A file that is not a good recording is reported
// with a message box and nothing is played.
//
// The source's update ends are ended again (channel.endUpdate()) where the recording has them:
// right after the value delivered last before each one live, before the next value (before the
// first value for those that came before any), each one of several in a row. So whatever
// evaluates at an update end sees the same values at each end as it saw live, at any speed. A
// backend colour recorded in the same microsecond as an update end goes before it. Files
// recorded without update ends replay without them.
//
// The replay bar steers it with play(), pause(), seek() and setSpeed(). Seeking delivers at
// once the latest value of every item at the moment sought, looked up per item through the
// recording's index, and playing goes on from there. These bulk deliveries of a seek end no
// update: the next update end played is the first one recorded after the moment sought.
//
// Threads: start(), shutdown() and the playing itself run on the channel thread (the thread
// whose event loop delivers into the channel). play(), pause() and seek() may be called from
// any thread: they hand the request over to the channel thread as a posted call and return at
// once. setSpeed() and the getters are atomic.
class ReplayFeed {
  public:
    static constexpr int kTickMs = 10;
    // Deliveries read from the file at a time, and the most one tick delivers when playing as
    // fast as possible, so that the channel thread still sees its quit request.
    static constexpr int kChunk = 20000;

    ReplayFeed();
    ~ReplayFeed();
    ReplayFeed(const ReplayFeed&) = delete;
    ReplayFeed& operator=(const ReplayFeed&) = delete;

    // Opens the recording at path and starts playing it into channel, which must outlive the
    // playing (until shutdown()). False, after the message box, when it is no good recording.
    bool start(const std::string& path, KVTChannel& channel);
    // Stops playing for good; the requests above are no longer taken.
    void shutdown();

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
    // The recorded time (t_us) of the value, colour or update end being delivered now, or of
    // the one delivered last; during a seek's bulk deliveries, the moment sought. Read during
    // the channel's endUpdate() it is the recorded time of that update end, so that what is
    // stamped then has the live run's times at any replay speed. Atomic: any thread may read.
    std::int64_t deliveryTimeUs() const { return deliveryTimeUs_.load(std::memory_order_relaxed); }
    // The wall time at which the recording started, microseconds since 1970 (UTC); 0 until the
    // recording is open. Atomic: any thread may read.
    std::int64_t startUnixUs() const { return startUnixUs_.load(); }

  private:
    enum class Next { Nothing, Value, Colour, UpdateEnd };

    void tick();
    bool refill();
    bool refillColours();
    bool refillUpdateEnds();
    // Which of the next value, backend colour and update end comes first in the recording's
    // order (reading on in the file as needed).
    Next nextInOrder();
    std::int64_t timeOf(Next next) const;
    // Sends what comes next if it is due by playedUs_; false when nothing is.
    bool deliverNextDue(KVTChannel& channel);
    void deliver(Next next, KVTChannel& channel);
    static void sendColour(KVTChannel& channel, const RecordingReader::ColourDelivery& colour);
    void finish();
    void startPlaying();
    void stopPlaying();
    void seekNow(std::int64_t timeUs);
    void publishPosition();

    KVTChannel* channel_ = nullptr;
    RecordingReader reader_;
    std::vector<RecordingReader::Delivery> pending_;
    std::size_t next_ = 0;
    std::int64_t lastSeq_ = 0;
    bool valuesExhausted_ = false;
    std::vector<RecordingReader::ColourDelivery> colours_;
    std::size_t nextColour_ = 0;
    std::int64_t lastColourSeq_ = 0;
    bool coloursExhausted_ = false;
    std::vector<RecordingReader::UpdateEnd> updateEnds_;
    std::size_t nextUpdateEnd_ = 0;
    std::int64_t lastUpdateEndSeq_ = 0;
    bool updateEndsExhausted_ = false;
    std::int64_t lastDeliveredUs_ = 0;
    double playedUs_ = 0; // recording time reached so far
    QElapsedTimer clock_;
    std::unique_ptr<QTimer> timer_;
    // Lives on the channel thread and for the life of the feed: requests are posted to it.
    std::unique_ptr<QObject> requests_;
    std::atomic<double> speed_{1.0};
    std::atomic<bool> ready_{false};
    std::atomic<bool> playing_{false};
    std::atomic<bool> finished_{false};
    std::atomic<std::int64_t> durationUs_{0};
    std::atomic<std::int64_t> positionUs_{0};
    std::atomic<std::int64_t> deliveryTimeUs_{0};
    std::atomic<std::int64_t> startUnixUs_{0};
};
