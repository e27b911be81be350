/*
 * Turns deliveries of watched items into timed samples and passes them on in two stages. deliver()
 * finds the item's position in buffers_ through watched_ and queues a sample under the lock;
 * drain(), run by the timer, swaps the queue out and appends to the buffers without it. An item
 * needs its watch() first, since deliveries of an unwatched one are discarded. Text that is no
 * number is queued as NaN.
 */
#include "charts/ChartFeed.h"

#include "gui/GuiDefinition.h"

#include <chrono>

namespace {

double wallClockMs()
{
    using namespace std::chrono;
    return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

} // namespace

ChartFeed::ChartFeed(GuiDefinition* definition, QObject* parent)
    : QObject(parent), definition_(definition), clock_(wallClockMs)
{
    drainTimer_.setInterval(kDrainIntervalMs);
    connect(&drainTimer_, &QTimer::timeout, this, &ChartFeed::drain);
}

ChartFeed::~ChartFeed()
{
    if (definition_ != nullptr)
        definition_->removeObserver(this);
}

ChartFeed& ChartFeed::instance()
{
    // Kept for the whole run, past the channel thread that delivers to it.
    static ChartFeed* feed = new ChartFeed(&GuiDefinition::instance());
    return *feed;
}

ChartSeriesBuffer& ChartFeed::watch(const std::string& itemId, int index)
{
    std::size_t position = 0;
    {
        std::lock_guard lock(mutex_);
        const auto found = watched_.find(KeyView{itemId, index});
        if (found != watched_.end())
            return buffers_[found->second];
        // The size before the append is the new buffer's position: the third item gets 2.
        position = buffers_.size();
        buffers_.emplace_back();
        watched_.emplace(Key{itemId, index}, position);
    }
    // Called after the lock is released, so mutex_ is not held while the definition's code runs,
    // when a delivery may be waiting for it.
    if (definition_ != nullptr)
        definition_->addObserver(this);
    drainTimer_.start();
    return buffers_[position];
}

const ChartSeriesBuffer* ChartFeed::buffer(const std::string& itemId, int index) const
{
    std::lock_guard lock(mutex_);
    const auto found = watched_.find(KeyView{itemId, index});
    return found != watched_.end() ? &buffers_[found->second] : nullptr;
}

bool ChartFeed::drain()
{
    std::vector<Sample> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(pending_);
    }
    for (const Sample& sample : batch)
        buffers_[sample.series].append(sample.timeMs, sample.value);
    if (batch.empty())
        return false;
    emit samplesArrived();
    return true;
}

void ChartFeed::setClock(Clock clock)
{
    clock_ = std::move(clock);
}

double ChartFeed::now() const
{
    return clock_();
}

std::uint64_t ChartFeed::droppedSamples() const
{
    std::lock_guard lock(mutex_);
    return droppedSamples_;
}

void ChartFeed::valueDelivered(const std::string& itemId, int index, const std::string& text)
{
    deliver(itemId, index, text, clock_());
}

void ChartFeed::deliver(std::string_view itemId, int index, std::string_view text, double timeMs)
{
    // Parsed before the lock, so the lock is held only to append.
    const double value =
        ChartSeriesBuffer::parseNumber(text).value_or(std::numeric_limits<double>::quiet_NaN());
    std::lock_guard lock(mutex_);
    const auto found = watched_.find(KeyView{itemId, index});
    if (found == watched_.end())
        return;
    // When the queue is full the newest sample is lost, not the oldest, and counted; the next
    // drain() makes room again.
    if (pending_.size() >= kMaxPending) {
        ++droppedSamples_;
        return;
    }
    pending_.push_back({found->second, timeMs, value});
}
