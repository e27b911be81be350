#pragma once

#include "channel/FatalOutcome.h"
#include "channel/KVTChannel.h"
#include "engines/TraceField.h"
#include "testif/EmTraceSource.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// The test-interface engineering-mode engine: on each poll it asks the handset for its
// engineering-mode reports, splits every trace text received into named fields and delivers
// the fields that the pages show, blanking those that did not arrive. The backend that starts
// it owns it (and through it the trace source) and destroys it at shutdown; another engine may
// be made afterwards.
//
// Threads: construction, start, poll, parseTrace, the item-list handler and the destructor run
// on the channel thread and alone touch the field maps. stop() may be called from any thread
// (the GUI thread when the user closes); it clears the atomic running flag, which poll reads
// between its steps, and wakes a poll that sleeps its interval.
class PcoEmEngine {
  public:
    using SourceFactory = std::function<std::unique_ptr<EmTraceSource>()>;

    static constexpr int kEmMode = 3;
    // Every engineering-mode class: the nineteen lowest bits.
    static constexpr int kAllClasses = 524287;

    // Running, with both maps empty.
    PcoEmEngine() = default;
    PcoEmEngine(const PcoEmEngine&) = delete;
    PcoEmEngine& operator=(const PcoEmEngine&) = delete;
    // Destroys the trace source; replaces the channel's item-list handler by an empty one when
    // start() registered it.
    ~PcoEmEngine();

    // Keeps the interval, opens the trace source (once: a second start keeps the first one) and
    // registers pcoItemListHandler (bound to this engine) with the channel. A source that met
    // a fatal error while opening gives its fatal outcome; the engine keeps the source.
    std::optional<FatalOutcome> start(KVTChannel& channel, int intervalMs, SourceFactory openSource);
    // One cycle: request, drain, deliver, sleep. Returns early once running is cleared, and with
    // the source's fatal outcome as soon as the source reports one.
    std::optional<FatalOutcome> poll();
    // Clears running; a poll that sleeps wakes at once.
    void stop();
    bool isRunning() const { return running_.load(); }

    // Splits one trace text into receivedFields: the number of fields, 0 for a trace that
    // carries a single value, -1 for an empty text or one without ":".
    int parseTrace(const std::string& text);
    // Replaces the wanted items by one entry per identifier.
    void setWantedItems(const ItemList& itemIds);

    const std::map<std::string, TraceField>& receivedFields() const { return receivedFields_; }
    const std::map<std::string, TraceField>& wantedItems() const { return wantedItems_; }

  private:
    // Takes every waiting trace text; false when the engine was stopped meanwhile or the source
    // reported a fatal outcome (kept in fatal).
    bool drainTraces(bool& anyReceived, std::optional<FatalOutcome>& fatal);
    void deliver();
    void deliverFound(const std::string& itemId, TraceField& wanted, const TraceField& received);
    void deliverMissing(const std::string& itemId, TraceField& wanted);
    void blank(const std::string& itemId, int index);
    void storeField(TraceField field);
    void sleepInterval();

    std::atomic<bool> running_{true};
    KVTChannel* channel_ = nullptr;
    bool handlerRegistered_ = false;
    std::unique_ptr<EmTraceSource> source_;
    std::chrono::milliseconds interval_{0};
    std::map<std::string, TraceField> wantedItems_;
    std::map<std::string, TraceField> receivedFields_;
    // Guards nothing but the hand-over between stop() and a sleeping poll, so that a stop
    // between the poll's last check and its wait is not missed.
    std::mutex sleepLock_;
    std::condition_variable stopped_;
};

// The item-list handler the engine registers: hands the list to the engine's wanted items.
void pcoItemListHandler(PcoEmEngine& engine, const ItemList* itemIds);
