/*
 * Plays a recording back into a channel from a timer on the channel thread. start() opens the file
 * and sets the timer going; on each timeout tick() turns the real time passed into recording time
 * and delivers, in order, what has come due. Values, backend colours and update ends are read in
 * chunks into three buffers, each with its own index, last sequence number and exhausted flag, and
 * nextInOrder() merges them. play(), pause() and seek() post their work to an object on the
 * channel thread, so the buffers need no lock, and atomics carry the state out to other threads.
 */
#include "session/ReplayFeed.h"

#include "channel/KVTChannel.h"
#include "platform/MessagePresenter.h"
#include "tracelog/HistoryLogLink.h"
#include "tracelog/TraceComment.h"
#include "tracelog/TraceError.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

ReplayFeed::ReplayFeed() = default;

ReplayFeed::~ReplayFeed() = default;

bool ReplayFeed::start(const std::string& path, KVTChannel& channel)
{
    const RecordingSchema::Check check = reader_.open(path);
    std::int64_t duration = 0;
    std::int64_t start = 0;
    if (check != RecordingSchema::Check::Ok || !reader_.lastTimeUs(duration) || !reader_.startUnixUs(start)) {
        // A file can pass the schema check and still not give its length or start time. Damaged is
        // then reported, as describe() would otherwise be handed Ok.
        const RecordingSchema::Check reported =
            check != RecordingSchema::Check::Ok ? check : RecordingSchema::Check::Damaged;
        MessagePresenter::show("Cannot replay: " +
                                   RecordingSchema::describe(reported, path, reader_.detail()),
                               MB_OK | MB_ICONEXCLAMATION);
        finished_.store(true);
        return false;
    }
    channel_ = &channel;
    durationUs_.store(duration);
    startUnixUs_.store(start);
    theHistoryLog.add(std::make_unique<TraceComment>("Replaying " + path));
    // The timer and the request object belong to the thread that creates them, so start() has to
    // run on the channel thread for ticks and posted requests to arrive there.
    timer_ = std::make_unique<QTimer>();
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { tick(); });
    requests_ = std::make_unique<QObject>();
    startPlaying();
    // Set last, with release order: a thread that sees isReady() true also sees requests_ and the
    // duration stored above.
    ready_.store(true, std::memory_order_release);
    return true;
}

void ReplayFeed::shutdown()
{
    ready_.store(false);
    playing_.store(false);
    // A request already queued finds timer_ null and does nothing. requests_ is kept, because
    // another thread may have passed isReady() just before and still post to it.
    timer_.reset();
}

void ReplayFeed::play()
{
    if (!isReady())
        return;
    QMetaObject::invokeMethod(
        requests_.get(),
        [this] {
            if (timer_ == nullptr)
                return;
            // Tested here and not in the caller, since the end may be reached while the request
            // waits in the queue.
            if (finished_.load())
                seekNow(0);
            startPlaying();
        },
        Qt::QueuedConnection);
}

void ReplayFeed::pause()
{
    if (!isReady())
        return;
    QMetaObject::invokeMethod(
        requests_.get(),
        [this] {
            if (timer_ != nullptr)
                stopPlaying();
        },
        Qt::QueuedConnection);
}

void ReplayFeed::seek(std::int64_t timeUs)
{
    if (!isReady())
        return;
    QMetaObject::invokeMethod(
        requests_.get(),
        [this, timeUs] {
            if (timer_ != nullptr)
                seekNow(timeUs);
        },
        Qt::QueuedConnection);
}

void ReplayFeed::startPlaying()
{
    // Leaves the paused time out: after a pause of a minute the first tick counts about 10 ms, not
    // 60 s.
    clock_.restart();
    timer_->start(kTickMs);
    playing_.store(true);
}

void ReplayFeed::stopPlaying()
{
    timer_->stop();
    playing_.store(false);
}

// Every item gets its latest value at the moment (each one a look-up in the index on item and
// time), and its latest backend colours; the deliveries and update ends after it are played
// next. An update end recorded at the moment itself ended a cycle whose values the seek has
// just delivered in bulk, so it is not played.
void ReplayFeed::seekNow(std::int64_t timeUs)
{
    timeUs = std::clamp<std::int64_t>(timeUs, 0, durationUs_.load());
    std::vector<RecordingReader::Item> items;
    std::vector<RecordingReader::ColourDelivery> colours;
    std::int64_t seq = 0;
    std::int64_t colourSeq = 0;
    std::int64_t updateEndSeq = 0;
    // Every one of these look-ups comes before the first delivery or change of state, so when one
    // fails the replay goes on from where it was.
    if (!reader_.items(items) || !reader_.lastSeqAtOrBefore(timeUs, seq) ||
        !reader_.lastColourSeqAtOrBefore(timeUs, colourSeq) ||
        !reader_.latestBackendColours(colourSeq, colours) ||
        !reader_.lastUpdateEndSeqAtOrBefore(timeUs, updateEndSeq)) {
        theHistoryLog.add(
            std::make_unique<TraceError>(-1, 0, "Cannot seek in the recording: " + reader_.detail()));
        return;
    }
    KVTChannel& channel = *channel_;
    deliveryTimeUs_.store(timeUs, std::memory_order_relaxed);
    std::string value;
    for (const RecordingReader::Item& item : items) {
        // The bound is one past the moment, so a value recorded exactly then counts: for 5000 it
        // is 5001. That matches lastSeqAtOrBefore(), after which playing goes on. An item without
        // a value by then is left as it is.
        if (reader_.latestBefore(item.key, timeUs + 1, value))
            channel.setText(item.itemId.c_str(), value.c_str(), item.index);
    }
    for (const RecordingReader::ColourDelivery& colour : colours)
        sendColour(channel, colour);
    // The buffers still hold rows from the old position. Emptying them, moving the sequence
    // numbers and clearing the exhausted flags makes the next refill read from the moment sought,
    // even after the end was reached.
    pending_.clear();
    next_ = 0;
    lastSeq_ = seq;
    valuesExhausted_ = false;
    colours_.clear();
    nextColour_ = 0;
    lastColourSeq_ = colourSeq;
    coloursExhausted_ = false;
    updateEnds_.clear();
    nextUpdateEnd_ = 0;
    lastUpdateEndSeq_ = updateEndSeq;
    updateEndsExhausted_ = false;
    // Assigned, not raised with max as in deliver(), because a seek may go back.
    lastDeliveredUs_ = timeUs;
    playedUs_ = static_cast<double>(timeUs);
    clock_.restart();
    // Must come before publishPosition(), which reports the full duration while finished_ is set.
    // The timer is not touched, so a seek while paused stays paused.
    finished_.store(false);
    publishPosition();
}

// Called when the buffer is used up. A failed read and an empty one both mark the values
// exhausted, so later ticks do not ask the file again; only a seek clears the flag.
bool ReplayFeed::refill()
{
    next_ = 0;
    if (valuesExhausted_ || !reader_.readDeliveries(lastSeq_, kChunk, pending_) || pending_.empty()) {
        pending_.clear();
        valuesExhausted_ = true;
        return false;
    }
    lastSeq_ = pending_.back().seq;
    return true;
}

bool ReplayFeed::refillColours()
{
    nextColour_ = 0;
    if (coloursExhausted_ || !reader_.readBackendColours(lastColourSeq_, kChunk, colours_) ||
        colours_.empty()) {
        colours_.clear();
        coloursExhausted_ = true;
        return false;
    }
    lastColourSeq_ = colours_.back().seq;
    return true;
}

// Works like refill(). The sequence number serves only to read on through the update ends; their
// place among the values comes from lastValue.
bool ReplayFeed::refillUpdateEnds()
{
    nextUpdateEnd_ = 0;
    if (updateEndsExhausted_ || !reader_.readUpdateEnds(lastUpdateEndSeq_, kChunk, updateEnds_) ||
        updateEnds_.empty()) {
        updateEnds_.clear();
        updateEndsExhausted_ = true;
        return false;
    }
    lastUpdateEndSeq_ = updateEnds_.back().seq;
    return true;
}

void ReplayFeed::sendColour(KVTChannel& channel, const RecordingReader::ColourDelivery& colour)
{
    // Skips the first of seven characters and reads the rest as hex: "#FF8000" is sent as
    // "255,128,0". A text of another length gives "0,0,0".
    const unsigned long rgb = colour.rgb.size() == 7 ? std::strtoul(colour.rgb.c_str() + 1, nullptr, 16) : 0;
    const std::string colourSpec = std::to_string((rgb >> 16) & 0xFF) + "," +
                                   std::to_string((rgb >> 8) & 0xFF) + "," + std::to_string(rgb & 0xFF);
    if (colour.background)
        channel.setBackgroundColor(colour.itemId, colour.index, colourSpec);
    else
        channel.setTextColor(colour.itemId, colour.index, colourSpec);
}

void ReplayFeed::finish()
{
    stopPlaying();
    // Set before publishing, so that the position shown is the full duration.
    finished_.store(true);
    lastDeliveredUs_ = durationUs_.load();
    publishPosition();
    theHistoryLog.add(std::make_unique<TraceComment>("Replay finished"));
}

void ReplayFeed::publishPosition()
{
    // playedUs_ stays infinite when, at speed 0, the last row of the recording is also the last
    // one a tick may deliver. The time of that delivery then stands in for it.
    const double reached = std::isfinite(playedUs_) ? playedUs_ : static_cast<double>(lastDeliveredUs_);
    const double clamped = std::clamp(reached, 0.0, static_cast<double>(durationUs_.load()));
    positionUs_.store(finished_.load() ? durationUs_.load() : static_cast<std::int64_t>(clamped));
}

ReplayFeed::Next ReplayFeed::nextInOrder()
{
    const bool haveValue = next_ < pending_.size() || refill();
    const bool haveColour = nextColour_ < colours_.size() || refillColours();
    const bool haveUpdateEnd = nextUpdateEnd_ < updateEnds_.size() || refillUpdateEnds();
    // Values and update ends keep the recorded order exactly: an update end goes before the
    // first value numbered after its last value.
    Next ordered = Next::Nothing;
    // An end with lastValue 7 goes before value 8, but waits while value 7 is still next. Several
    // ends with lastValue 7 all go before value 8.
    if (haveUpdateEnd && (!haveValue || updateEnds_[nextUpdateEnd_].lastValue < pending_[next_].seq))
        ordered = Next::UpdateEnd;
    else if (haveValue)
        ordered = Next::Value;
    if (!haveColour)
        return ordered;
    if (ordered == Next::Nothing)
        return Next::Colour;
    // Colours go among them by time. At the same moment a value goes first, as a backend sends
    // it, and an update end last, as a backend sends a cycle's colours before it ends it.
    const std::int64_t colourUs = colours_[nextColour_].timeUs;
    const std::int64_t orderedUs = timeOf(ordered);
    // With both at 5000, a colour waits for the value (5000 < 5000 is false) but goes before the
    // update end (5000 <= 5000 is true).
    const bool colourFirst = ordered == Next::UpdateEnd ? colourUs <= orderedUs : colourUs < orderedUs;
    return colourFirst ? Next::Colour : ordered;
}

// Reads the buffers without a bounds check, so `next` must come from nextInOrder() with no index
// moved since. The 0 for Nothing is no real time; callers test for Nothing first.
std::int64_t ReplayFeed::timeOf(Next next) const
{
    switch (next) {
    case Next::Value: return pending_[next_].timeUs;
    case Next::Colour: return colours_[nextColour_].timeUs;
    case Next::UpdateEnd: return updateEnds_[nextUpdateEnd_].timeUs;
    case Next::Nothing: break;
    }
    return 0;
}

bool ReplayFeed::deliverNextDue(KVTChannel& channel)
{
    const Next next = nextInOrder();
    if (next == Next::Nothing || static_cast<double>(timeOf(next)) > playedUs_)
        return false;
    deliver(next, channel);
    return true;
}

void ReplayFeed::deliver(Next next, KVTChannel& channel)
{
    const std::int64_t timeUs = timeOf(next);
    // Stored before the channel is called, so that code running inside setText() or endUpdate()
    // reads the time of this very row.
    deliveryTimeUs_.store(timeUs, std::memory_order_relaxed);
    lastDeliveredUs_ = std::max(lastDeliveredUs_, timeUs);
    switch (next) {
    case Next::Value: {
        const RecordingReader::Delivery& delivery = pending_[next_++];
        channel.setText(delivery.itemId.c_str(), delivery.value.c_str(), delivery.index);
        break;
    }
    case Next::Colour: sendColour(channel, colours_[nextColour_++]); break;
    case Next::UpdateEnd:
        ++nextUpdateEnd_;
        channel.endUpdate();
        break;
    case Next::Nothing: break;
    }
}

void ReplayFeed::tick()
{
    const double speed = speed_.load();
    const double elapsedUs = static_cast<double>(clock_.nsecsElapsed()) / 1000.0;
    clock_.restart();
    // The measured time is used, not kTickMs, so a late tick catches up: 10 ms at speed 5 adds
    // 50000 microseconds. At speed 0 infinity makes every row due, and the end of the tick pulls
    // it back to the next row's time.
    playedUs_ = speed > 0 ? playedUs_ + elapsedUs * speed : std::numeric_limits<double>::infinity();
    KVTChannel& channel = *channel_;
    for (int delivered = 0; delivered < kChunk; ++delivered) {
        if (!deliverNextDue(channel)) {
            // Nothing due may just mean that the next row lies ahead. Only when all three streams
            // are exhausted is the recording over.
            if (valuesExhausted_ && coloursExhausted_ && updateEndsExhausted_) {
                finish();
                return;
            }
            break;
        }
    }
    // A tick that hit the bound (or waits for the next delivery): as fast as possible goes on
    // from the last delivery, so that a later change to a paced speed does not jump.
    if (const Next next = nextInOrder(); next != Next::Nothing)
        playedUs_ = std::min(playedUs_, static_cast<double>(timeOf(next)));
    publishPosition();
}
