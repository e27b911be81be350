#include "engines/AtEngine.h"

#include "engines/AtCommandChannel.h"
#include "engines/AtEngineState.h"
#include "engines/EmDecoding.h"
#include "platform/MessagePresenter.h"
#include "platform/ProcessEnd.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace {

constexpr int kEmMode = 2;
constexpr int kFirstClass = 1;
constexpr int kLastClass = 8;

// Guards nothing but the hand-over between atEngineStop() and a sleeping poll loop, so that
// a stop between the loop's check and its wait is not missed.
std::mutex sleepLock;
std::condition_variable stopped;

std::atomic<bool>& active()
{
    return AtEngineState::instance().atEngineActive;
}

AtEngine* theEngine = nullptr; // channel thread only; kept for the life of the process

} // namespace

AtEngine::AtEngine(KVTChannel& channel, AtCommandChannel& commands, int pollIntervalMs)
    : channel_(channel), commands_(commands), pollInterval_(std::max(pollIntervalMs, 0))
{
}

void AtEngine::poll()
{
    if (!active().load())
        return;
    do {
        for (int emClass = kFirstClass; emClass <= kLastClass; ++emClass) {
            if (!active().load())
                return;
            pollClass(emClass);
        }
    } while (pause());
}

void AtEngine::pollClass(int emClass)
{
    if (!classWanted(emClass))
        return;
    if (const char* answer = commands_.request(kEmMode, emClass))
        decodeEmClass(channel_, emClass, answer);
    else
        blankEmClass(channel_, emClass);
}

bool AtEngine::pause()
{
    std::unique_lock lock(sleepLock);
    return !stopped.wait_for(lock, pollInterval_, [] { return !active().load(); });
}

void atEngineStart(KVTChannel& channel, int pollIntervalMs)
{
    channel.setItemListHandler(&atItemListHandler);
    resetEmFieldTable();
    AtCommandChannel* commands = AtCommandChannel::create(channel, false);
    if (commands == nullptr) {
        channel.messageBox("%s", 0, MB_OK, "COM Port Error.\nThe application must be restarted.");
        endProcess(0);
    }
    if (theEngine == nullptr)
        theEngine = new AtEngine(channel, *commands, pollIntervalMs);
    active().store(true);
}

void atEnginePoll()
{
    if (theEngine != nullptr)
        theEngine->poll();
}

void atEngineStop()
{
    {
        std::lock_guard lock(sleepLock);
        active().store(false);
    }
    stopped.notify_all();
}

void atItemListHandler(const ItemList* itemIds)
{
    if (itemIds != nullptr)
        markWantedFields(*itemIds);
}
