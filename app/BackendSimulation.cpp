/*
 * Delivers made-up values for the items of the stored list. initialize() registers a handler that
 * stores the list's address and starts a timer; each timeout walks the list and sends every item
 * not owned elsewhere through deliverOne(). The list pointer is shared by the whole process, and
 * until it is set a tick does nothing. shutdown() ends the ticks.
 */
#include "app/BackendSimulation.h"

#include "app/settings/SettingsFile.h"
#include "platform/MessagePresenter.h"
#include "tracelog/HistoryLogLink.h"
#include "tracelog/TraceComment.h"

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

namespace {
// Written by the item-list handler and read by the timer, both on the channel thread; atomic
// only so that a test may hand a list over from its own thread.
std::atomic<const ItemList*> simulatedItems{nullptr};

// Items that other sources own: the positions from gpsd and the cell watch's alerts.
constexpr std::string_view kOwnedElsewhere[] = {"gps.", "watch."};

bool isOwnedElsewhere(const std::string& itemId)
{
    return std::any_of(std::begin(kOwnedElsewhere), std::end(kOwnedElsewhere),
                       [&itemId](std::string_view prefix) { return itemId.starts_with(prefix); });
}

void simulationItemListHandler(const ItemList* itemIds)
{
    BackendSimulation::storeItemList(itemIds);
}
} // namespace

BackendSimulation::BackendSimulation() : generator_(static_cast<unsigned>(std::time(nullptr))) {}

BackendSimulation::~BackendSimulation() = default;

void BackendSimulation::storeItemList(const ItemList* itemIds)
{
    // Only the address is kept, so the list must stay alive while ticks can read it.
    simulatedItems.store(itemIds);
}

int BackendSimulation::initialize(KVTChannel& channel)
{
    theHistoryLog.add(std::make_unique<TraceComment>("BackendSimulation::initialize()"));
    channel.setItemListHandler(&simulationItemListHandler);
    const int interval = SettingsFile::instance().lookupInt(SettingsFile::kSimulationIntervalKey, 500);
    if (interval < 0) {
        MessagePresenter::show("SetTimer Failed", MB_OK);
        return 0;
    }
    timer_ = std::make_unique<QTimer>();
    // A coarse timer may be off by 5 %, which is 25 ms at the default interval of 500.
    timer_->setTimerType(Qt::PreciseTimer);
    // The lambda holds this object and the channel by reference, so both must outlive the timer.
    QObject::connect(timer_.get(), &QTimer::timeout, [this, &channel] { deliverRandomValues(channel); });
    timer_->start(timerPeriodFor(interval));
    return 0;
}

int BackendSimulation::timerPeriodFor(int intervalMs)
{
    return std::max(intervalMs, kMinimumTimerPeriodMs);
}

int BackendSimulation::timerPeriodMs() const
{
    return timer_ != nullptr && timer_->isActive() ? timer_->interval() : -1;
}

void BackendSimulation::shutdown()
{
    // Qt timers must be stopped on the thread that started them, so this belongs on the channel
    // thread.
    timer_.reset();
}

int BackendSimulation::nextRandom()
{
    return static_cast<int>(generator_() % 32768u);
}

void BackendSimulation::deliverRandomValues(KVTChannel& channel)
{
    const ItemList* items = simulatedItems.load();
    if (items == nullptr)
        return;
    for (const std::string& itemId : *items) {
        if (isOwnedElsewhere(itemId))
            continue;
        // An id shorter than three characters compares unequal and counts as a scalar. With 6
        // deliveries the index runs from -1 to 4, with 1 it is just -1.
        const int deliveries = itemId.compare(0, 3, "NC_") == 0 ? 6 : 1;
        for (int index = -1; index <= deliveries - 2; ++index)
            deliverOne(channel, itemId.c_str(), index);
    }
}

void BackendSimulation::deliverOne(KVTChannel& channel, const char* itemId, int index)
{
    // Kind and value come from separate draws, so the value does not depend on the kind.
    switch (nextRandom() % 4) {
    case 0: channel.setInt64(itemId, nextRandom(), index); break;
    case 1: channel.setBool(itemId, nextRandom() % 2 == 1, index); break;
    case 2: channel.setDouble(itemId, static_cast<double>(nextRandom()), index); break;
    default: {
        // The quotes are part of the delivered text: a draw of 17 arrives as four characters.
        const std::string text = "\"" + std::to_string(nextRandom()) + "\"";
        channel.setText(itemId, text.c_str(), index);
        break;
    }
    }
}
