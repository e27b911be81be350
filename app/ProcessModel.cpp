/*
 * Creates the channel thread and the backend on first use and keeps them in process-wide atomics.
 * getChannel() and getItemListSink() check the process model, then hand out pointers to members of
 * the thread object. The thread, once running, calls back into getBackend(), which turns the
 * configured name into a backend object. Nothing here deletes these objects, so callers can keep
 * the plain pointers.
 */
#include "app/ProcessModel.h"

#include "app/BackendReplay.h"
#include "app/BackendSimulatePCO.h"
#include "app/BackendSimulation.h"
#include "app/SingleProcessModel.h"
#include "app/settings/SettingsFile.h"
#include "platform/MessagePresenter.h"
#include "res/StringTable.h"

#include <QString>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

namespace {

std::mutex threadLock; // guards only the check-and-create of the channel thread
std::atomic<SingleProcessModel*> channelThread{nullptr};
std::atomic<Backend*> backend{nullptr};

bool sameIgnoringCase(const std::string& text, const char* expected)
{
    return QString::fromStdString(text).compare(QLatin1String(expected), Qt::CaseInsensitive) == 0;
}

void requireSingleProcessModel()
{
    const std::string model = SettingsFile::instance().lookup(SettingsFile::kProcessModelKey);
    if (sameIgnoringCase(model, "SingleProcess"))
        return;
    MessagePresenter::show(StringTable::format(IDS_UNKNOWN_PROCESS_MODEL, {model}), MB_OK);
    // _Exit() runs no exit handlers or static destructors and need not flush stdio, so the buffers
    // are flushed by hand first.
    std::fflush(nullptr);
    std::_Exit(1);
}

// Case does not matter, so "replay" and "REPLAY" choose the same backend. An empty or unknown name
// gives null, which getBackend() turns into the fatal message.
Backend* createBackend(const std::string& model)
{
    if (sameIgnoringCase(model, "Simulation"))
        return new BackendSimulation;
    if (sameIgnoringCase(model, "SimulatePCO"))
        return new BackendSimulatePCO;
    if (sameIgnoringCase(model, "Tarvik"))
        return new Backend;
    if (sameIgnoringCase(model, "Replay"))
        return new BackendReplay;
    return nullptr;
}

} // namespace

SingleProcessModel* getChannelThread()
{
    std::lock_guard lock(threadLock);
    if (SingleProcessModel* existing = channelThread.load())
        return existing;
    // The backend is chosen on the channel thread, so a bad "BackendModel" ends the program
    // from there.
    auto* created = new SingleProcessModel([]() -> Backend& { return *getBackend(); });
    created->start(QThread::NormalPriority);
    // The new thread may already be running here while the lock is still held. That cannot block
    // it in its factory, because getBackend() does not take threadLock.
    channelThread.store(created);
    return created;
}

KVTChannel* getChannel()
{
    // Two first callers may both find this empty, but they then store the same address, since the
    // thread behind it is created under the lock.
    static std::atomic<KVTChannel*> cached{nullptr};
    if (KVTChannel* channel = cached.load())
        return channel;
    requireSingleProcessModel();
    SingleProcessModel* thread = getChannelThread();
    if (thread == nullptr) {
        MessagePresenter::show("FATAL ERROR: couldn't instantiate KVTChannel - aborting", MB_OK);
        std::fflush(nullptr);
        std::_Exit(1);
    }
    cached.store(&thread->channel());
    return &thread->channel();
}

ItemListSink* getItemListSink()
{
    static std::atomic<ItemListSink*> cached{nullptr};
    if (ItemListSink* sink = cached.load())
        return sink;
    requireSingleProcessModel();
    SingleProcessModel* thread = getChannelThread();
    if (thread == nullptr)
        return nullptr;
    cached.store(&thread->itemListSink());
    return &thread->itemListSink();
}

Backend* getBackend()
{
    if (Backend* existing = backend.load())
        return existing;
    const std::string model = SettingsFile::instance().lookup(SettingsFile::kBackendModelKey);
    Backend* created = createBackend(model);
    if (created == nullptr) {
        MessagePresenter::show(StringTable::format(IDS_UNKNOWN_BACKEND_MODEL, {model}), MB_OK);
        // Ends the process without static destructors, which could otherwise run on this thread
        // while others still use the objects.
        _exit(1);
    }
    backend.store(created);
    return created;
}

Backend* getBackendIfCreated()
{
    return backend.load();
}
