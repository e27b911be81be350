#pragma once

#include "app/Backend.h"
#include "channel/KVTChannel.h"

#include <memory>
#include <random>

class QTimer;

// Gives every item of the pages a random value of a random kind on a timer
// ("SimulationInterval" milliseconds). Everything runs on the channel thread.
class BackendSimulation : public Backend {
  public:
    // Shorter periods are raised to this, as the platform's thread timers do, so that an
    // interval of 0 does not run the channel thread flat out.
    static constexpr int kMinimumTimerPeriodMs = 10;

    BackendSimulation();
    ~BackendSimulation() override;

    int initialize(KVTChannel& channel) override;
    PollOutcome poll() override { return PollOutcome::Idle; }
    // The simulation starts no engine, so closing it has nothing to stop.
    void stop() override {}
    void shutdown() override;

    // One timer tick: one delivery per scalar item, six (indexes -1 to 4) per "NC_" item. The
    // items of the position source ("gps.") and of the cell watch ("watch.") are left alone.
    void deliverRandomValues(KVTChannel& channel);

    static void storeItemList(const ItemList* itemIds);

    // The period of the running timer in milliseconds, or -1 when none runs.
    int timerPeriodMs() const;
    // The timer period for a "SimulationInterval" setting (not negative).
    static int timerPeriodFor(int intervalMs);

  private:
    int nextRandom(); // uniform over 0 to 32767, like the C library's rand()
    void deliverOne(KVTChannel& channel, const char* itemId, int index);

    std::minstd_rand generator_;
    std::unique_ptr<QTimer> timer_;
};
