#include "app/BackendReplay.h"

#include "app/settings/SettingsFile.h"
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

BackendReplay::BackendReplay() = default;

BackendReplay::~BackendReplay() = default;

int BackendReplay::initialize(KVTChannel& channel)
{
    channel_ = &channel;
    const std::string path = SettingsFile::instance().lookup(SettingsFile::kReplayFileKey);
    const RecordingSchema::Check check = reader_.open(path);
    std::int64_t duration = 0;
    if (check != RecordingSchema::Check::Ok || !reader_.lastTimeUs(duration)) {
        const RecordingSchema::Check reported =
            check != RecordingSchema::Check::Ok ? check : RecordingSchema::Check::Damaged;
        MessagePresenter::show("Cannot replay: " +
                                   RecordingSchema::describe(reported, path, reader_.detail()),
                               MB_OK | MB_ICONEXCLAMATION);
        finished_.store(true);
        return 0;
    }
    durationUs_.store(duration);
    theHistoryLog.add(std::make_unique<TraceComment>("Replaying " + path));
    timer_ = std::make_unique<QTimer>();
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { tick(); });
    requests_ = std::make_unique<QObject>();
    startPlaying();
    ready_.store(true, std::memory_order_release);
    return 0;
}

void BackendReplay::shutdown()
{
    ready_.store(false);
    playing_.store(false);
    timer_.reset();
}

void BackendReplay::play()
{
    if (!isReady())
        return;
    QMetaObject::invokeMethod(
        requests_.get(),
        [this] {
            if (timer_ == nullptr)
                return;
            if (finished_.load())
                seekNow(0);
            startPlaying();
        },
        Qt::QueuedConnection);
}

void BackendReplay::pause()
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

void BackendReplay::seek(std::int64_t timeUs)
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

void BackendReplay::startPlaying()
{
    clock_.restart();
    timer_->start(kTickMs);
    playing_.store(true);
}

void BackendReplay::stopPlaying()
{
    timer_->stop();
    playing_.store(false);
}

// Every item gets its latest value at the moment (each one a look-up in the index on item and
// time), and its latest backend colours; the deliveries after it are played next.
void BackendReplay::seekNow(std::int64_t timeUs)
{
    timeUs = std::clamp<std::int64_t>(timeUs, 0, durationUs_.load());
    std::vector<RecordingReader::Item> items;
    std::vector<RecordingReader::ColourDelivery> colours;
    std::int64_t seq = 0;
    std::int64_t colourSeq = 0;
    if (!reader_.items(items) || !reader_.lastSeqAtOrBefore(timeUs, seq) ||
        !reader_.lastColourSeqAtOrBefore(timeUs, colourSeq) ||
        !reader_.latestBackendColours(colourSeq, colours)) {
        theHistoryLog.add(
            std::make_unique<TraceError>(-1, 0, "Cannot seek in the recording: " + reader_.detail()));
        return;
    }
    KVTChannel& channel = *channel_;
    std::string value;
    for (const RecordingReader::Item& item : items) {
        if (reader_.latestBefore(item.key, timeUs + 1, value))
            channel.setText(item.itemId.c_str(), value.c_str(), item.index);
    }
    for (const RecordingReader::ColourDelivery& colour : colours)
        sendColour(channel, colour);
    pending_.clear();
    next_ = 0;
    lastSeq_ = seq;
    valuesExhausted_ = false;
    colours_.clear();
    nextColour_ = 0;
    lastColourSeq_ = colourSeq;
    coloursExhausted_ = false;
    lastDeliveredUs_ = timeUs;
    playedUs_ = static_cast<double>(timeUs);
    clock_.restart();
    finished_.store(false);
    publishPosition();
}

bool BackendReplay::refill()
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

bool BackendReplay::refillColours()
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

void BackendReplay::sendColour(KVTChannel& channel, const RecordingReader::ColourDelivery& colour)
{
    const unsigned long rgb = colour.rgb.size() == 7 ? std::strtoul(colour.rgb.c_str() + 1, nullptr, 16) : 0;
    const std::string colourSpec = std::to_string((rgb >> 16) & 0xFF) + "," +
                                   std::to_string((rgb >> 8) & 0xFF) + "," + std::to_string(rgb & 0xFF);
    if (colour.background)
        channel.setBackgroundColor(colour.itemId, colour.index, colourSpec);
    else
        channel.setTextColor(colour.itemId, colour.index, colourSpec);
}

void BackendReplay::finish()
{
    stopPlaying();
    finished_.store(true);
    lastDeliveredUs_ = durationUs_.load();
    publishPosition();
    theHistoryLog.add(std::make_unique<TraceComment>("Replay finished"));
}

void BackendReplay::publishPosition()
{
    const double reached = std::isfinite(playedUs_) ? playedUs_ : static_cast<double>(lastDeliveredUs_);
    const double clamped = std::clamp(reached, 0.0, static_cast<double>(durationUs_.load()));
    positionUs_.store(finished_.load() ? durationUs_.load() : static_cast<std::int64_t>(clamped));
}

bool BackendReplay::deliverNextDue(KVTChannel& channel)
{
    const bool haveValue = next_ < pending_.size() || refill();
    const bool haveColour = nextColour_ < colours_.size() || refillColours();
    // A value and a colour of the same moment: the value first, as a backend sends it.
    const bool colourFirst =
        haveColour && (!haveValue || colours_[nextColour_].timeUs < pending_[next_].timeUs);
    if (colourFirst) {
        const RecordingReader::ColourDelivery& colour = colours_[nextColour_];
        if (static_cast<double>(colour.timeUs) > playedUs_)
            return false;
        sendColour(channel, colour);
        lastDeliveredUs_ = std::max(lastDeliveredUs_, colour.timeUs);
        ++nextColour_;
        return true;
    }
    if (!haveValue)
        return false;
    const RecordingReader::Delivery& delivery = pending_[next_];
    if (static_cast<double>(delivery.timeUs) > playedUs_)
        return false;
    channel.setText(delivery.itemId.c_str(), delivery.value.c_str(), delivery.index);
    lastDeliveredUs_ = delivery.timeUs;
    ++next_;
    return true;
}

void BackendReplay::tick()
{
    const double speed = speed_.load();
    const double elapsedUs = static_cast<double>(clock_.nsecsElapsed()) / 1000.0;
    clock_.restart();
    playedUs_ = speed > 0 ? playedUs_ + elapsedUs * speed : std::numeric_limits<double>::infinity();
    KVTChannel& channel = *channel_;
    for (int delivered = 0; delivered < kChunk; ++delivered) {
        if (!deliverNextDue(channel)) {
            if (valuesExhausted_ && coloursExhausted_) {
                finish();
                return;
            }
            break;
        }
    }
    // A tick that hit the bound (or waits for the next delivery): as fast as possible goes on
    // from the last delivery, so that a later change to a paced speed does not jump.
    if (next_ < pending_.size())
        playedUs_ = std::min(playedUs_, static_cast<double>(pending_[next_].timeUs));
    publishPosition();
}
