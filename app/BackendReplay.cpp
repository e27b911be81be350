#include "app/BackendReplay.h"

#include "app/ProcessModel.h"
#include "app/settings/SettingsFile.h"
#include "platform/MessagePresenter.h"
#include "tracelog/HistoryLogLink.h"
#include "tracelog/TraceComment.h"

#include <QTimer>

#include <limits>

BackendReplay::BackendReplay() = default;

BackendReplay::~BackendReplay() = default;

int BackendReplay::initialize()
{
    const std::string path = SettingsFile::instance().lookup(SettingsFile::kReplayFileKey);
    const RecordingSchema::Check check = reader_.open(path);
    if (check != RecordingSchema::Check::Ok) {
        MessagePresenter::show("Cannot replay: " + RecordingSchema::describe(check, path, reader_.detail()),
                               MB_OK | MB_ICONEXCLAMATION);
        finished_.store(true);
        return 0;
    }
    theHistoryLog.add(std::make_unique<TraceComment>("Replaying " + path));
    timer_ = std::make_unique<QTimer>();
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { tick(); });
    clock_.start();
    timer_->start(kTickMs);
    return 0;
}

void BackendReplay::shutdown()
{
    timer_.reset();
}

bool BackendReplay::refill()
{
    next_ = 0;
    if (!reader_.readDeliveries(lastSeq_, kChunk, pending_) || pending_.empty())
        return false;
    lastSeq_ = pending_.back().seq;
    return true;
}

void BackendReplay::tick()
{
    const double speed = speed_.load();
    const double elapsedUs = static_cast<double>(clock_.nsecsElapsed()) / 1000.0;
    clock_.restart();
    playedUs_ = speed > 0 ? playedUs_ + elapsedUs * speed : std::numeric_limits<double>::infinity();
    KVTChannel& channel = *getChannel();
    for (int delivered = 0; delivered < kChunk; ++delivered) {
        if (next_ >= pending_.size() && !refill()) {
            timer_->stop();
            finished_.store(true);
            theHistoryLog.add(std::make_unique<TraceComment>("Replay finished"));
            return;
        }
        const RecordingReader::Delivery& delivery = pending_[next_];
        if (static_cast<double>(delivery.timeUs) > playedUs_)
            return;
        channel.setText(delivery.itemId.c_str(), delivery.value.c_str(), delivery.index);
        ++next_;
    }
    // A tick that hit the bound: the recording time caught up is where the last one stood.
    if (next_ < pending_.size())
        playedUs_ = std::min(playedUs_, static_cast<double>(pending_[next_].timeUs));
}
