#pragma once

#include "channel/FatalOutcome.h"
#include "channel/KVTChannel.h"
#include "engines/AtEngineState.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

class AtCommandChannel;
class EnvironmentFile;

// The AT engine: polls the handset for the engineering-mode classes that the pages show and
// hands each answer to the decoder, or has the class blanked when there is none. It owns its
// state (wanted marks, active flag) and its command channel; the backend that starts it owns
// the engine and destroys it at shutdown. Another engine may be made and started afterwards.
//
// Threads: the constructor, start, poll, the item-list handler and the destructor run on the
// channel thread; stop() may be called from any thread (the GUI thread when the user closes)
// and ends a running poll loop after the exchange in progress, waking its sleep at once.
class AtEngine {
  public:
    static constexpr int kDefaultPollIntervalMs = 1000;
    static constexpr const char* kPortErrorMessage = "COM Port Error.\nThe application must be restarted.";

    explicit AtEngine(KVTChannel& channel);
    // Replaces the channel's item-list handler by an empty one when start() registered it.
    ~AtEngine();
    AtEngine(const AtEngine&) = delete;
    AtEngine& operator=(const AtEngine&) = delete;

    // Registers this engine's item-list handler, starts the wanted marks afresh, makes the
    // command channel from the environment (opening the port in the real mode), keeps the
    // interval and marks the engine active. A port that cannot be opened gives the fatal
    // outcome kPortErrorMessage with exit code 0 (or the port's own fatal outcome), and the
    // engine stays inactive.
    std::optional<FatalOutcome> start(const EnvironmentFile& environment, int pollIntervalMs);
    // The loop over the classes 1 to 8, sleeping the interval after each cycle, until stop();
    // returns at once when the engine is not active. A port error that is fatal ends the loop
    // at once and is returned.
    std::optional<FatalOutcome> poll();
    // Clears the active flag and wakes a poll loop that sleeps between cycles.
    void stop();
    // Marks the fields that the listed items show.
    void takeItemList(const ItemList& itemIds);

    bool isActive() const { return state_.atEngineActive.load(); }
    // For the decoders (the primitive decoders read its active flag).
    AtEngineState& state() { return state_; }
    const AtEngineState& state() const { return state_; }

  private:
    // False when a fatal outcome ended the class (kept in fatal).
    bool pollClass(int emClass, std::optional<FatalOutcome>& fatal);
    // Sleeps the poll interval; false when the engine was stopped meanwhile.
    bool pause();

    KVTChannel& channel_;
    std::unique_ptr<AtCommandChannel> commands_;
    AtEngineState state_;
    std::chrono::milliseconds pollInterval_{kDefaultPollIntervalMs};
    bool handlerRegistered_ = false;
    // Guards nothing but the hand-over between stop() and a sleeping poll loop, so that a stop
    // between the loop's check and its wait is not missed.
    std::mutex sleepLock_;
    std::condition_variable stopped_;
};

// The engine's operations under the names the backends use.
std::optional<FatalOutcome> atEngineStart(AtEngine& engine, const EnvironmentFile& environment,
                                          int pollIntervalMs);
std::optional<FatalOutcome> atEnginePoll(AtEngine& engine);
void atEngineStop(AtEngine& engine);
// The item-list handler the engine registers: marks the fields that the listed items show.
void atItemListHandler(AtEngine& engine, const ItemList* itemIds);
