/*
 * Runs the request and decode cycle of the engineering-mode classes. start() prepares the marks,
 * the command channel and the interval and sets the active flag last; poll() then goes round the
 * classes until the flag is cleared or a fatal port error comes up. For each class somebody wants,
 * pollClass() sends one request and passes the answer on to be decoded or blanked. The flag in
 * state_ is what joins stop(), pause() and the loop, so start() has to succeed before poll() does
 * anything.
 */
#include "engines/AtEngine.h"

#include "engines/AtCommandChannel.h"
#include "engines/EmDecoding.h"
#include "engines/EnvironmentFile.h"

#include <algorithm>

namespace {

constexpr int kEmMode = 2;
constexpr int kFirstClass = 1;
constexpr int kLastClass = 8;
constexpr int kPortErrorExitCode = 0;

} // namespace

AtEngine::AtEngine(KVTChannel& channel) : channel_(channel) {}

AtEngine::~AtEngine()
{
    // The registered lambda holds this, so leaving it in the channel would let a later item list
    // reach a destroyed engine.
    if (handlerRegistered_)
        channel_.setItemListHandler({});
}

std::optional<FatalOutcome> AtEngine::start(const EnvironmentFile& environment, int pollIntervalMs)
{
    channel_.setItemListHandler([this](const ItemList* itemIds) { atItemListHandler(*this, itemIds); });
    handlerRegistered_ = true;
    resetEmFieldTable(state_);
    commands_.reset(); // a port opened by an earlier start is let go before it is opened again
    auto commands = std::make_unique<AtCommandChannel>(channel_, environment, false);
    // Only the real mode opens a port; any other mode goes straight on to becoming active.
    if (commands->mode() == AtCommandChannel::Mode::Real && !commands->open()) {
        // Kept like the rest of the engine: the channel thread ends the process with the outcome.
        std::optional<FatalOutcome> fatal = commands->fatalOutcome();
        // The outcome was copied out above because this move leaves commands empty.
        commands_ = std::move(commands);
        return fatal ? *fatal : FatalOutcome{kPortErrorMessage, kPortErrorExitCode};
    }
    commands_ = std::move(commands);
    // A negative interval counts as 0, so the cycles then follow one another without a sleep.
    pollInterval_ = std::chrono::milliseconds(std::max(pollIntervalMs, 0));
    state_.atEngineActive.store(true);
    return std::nullopt;
}

std::optional<FatalOutcome> AtEngine::poll()
{
    if (!isActive() || !commands_)
        return std::nullopt;
    std::optional<FatalOutcome> fatal;
    do {
        for (int emClass = kFirstClass; emClass <= kLastClass; ++emClass) {
            // Asked before every class, so a stop costs at most the exchange in progress and not
            // the rest of the cycle.
            if (!isActive())
                return std::nullopt;
            if (!pollClass(emClass, fatal))
                return fatal;
        }
    } while (pause());
    return std::nullopt;
}

bool AtEngine::pollClass(int emClass, std::optional<FatalOutcome>& fatal)
{
    // An unwanted class costs no exchange and counts as success, so the loop goes on to the next
    // one.
    if (!classWanted(state_, emClass))
        return true;
    const char* answer = commands_->request(kEmMode, emClass);
    // A fatal port error ends everything at once: the class is neither decoded nor blanked.
    if (commands_->fatalOutcome()) {
        fatal = commands_->fatalOutcome();
        return false;
    }
    if (answer != nullptr)
        decodeEmClass(channel_, state_, emClass, answer);
    else
        blankEmClass(channel_, state_, emClass);
    return true;
}

bool AtEngine::pause()
{
    std::unique_lock lock(sleepLock_);
    // wait_for gives the predicate's final value: true means stopped, so it is negated. The
    // predicate also sends a spurious wake-up back to sleep for the remaining time.
    return !stopped_.wait_for(lock, pollInterval_, [this] { return !isActive(); });
}

void AtEngine::stop()
{
    {
        std::lock_guard lock(sleepLock_);
        state_.atEngineActive.store(false);
    }
    // Notified after the lock is released, so the woken loop can take it at once.
    stopped_.notify_all();
}

void AtEngine::takeItemList(const ItemList& itemIds)
{
    markWantedFields(state_, itemIds);
}

std::optional<FatalOutcome> atEngineStart(AtEngine& engine, const EnvironmentFile& environment,
                                          int pollIntervalMs)
{
    return engine.start(environment, pollIntervalMs);
}

std::optional<FatalOutcome> atEnginePoll(AtEngine& engine)
{
    return engine.poll();
}

void atEngineStop(AtEngine& engine)
{
    engine.stop();
}

void atItemListHandler(AtEngine& engine, const ItemList* itemIds)
{
    if (itemIds != nullptr)
        engine.takeItemList(*itemIds);
}
