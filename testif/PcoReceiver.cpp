/*
 * Runs two tasks that each create a message queue, read it until reception ends and pass what
 * arrives to virtual handlers. The constructor starts both and then waits until both queues can be
 * opened. Messages read early are held until openDispatch, when the layers that handle them exist.
 * Both tasks watch running_; as a blocked read does not notice that flag, stopTasks clears it
 * first and then sends each queue a message.
 */
#include "testif/PcoReceiver.h"

#include "maker/tavra/tavra.h"
#include "pcowire/QueueMessage.h"

#include <unistd.h>

#include <vector>

namespace {

constexpr int kTaskPriority = 15;
constexpr int kDataTaskStack = 5000000;
constexpr int kControlTaskStack = 16000;
constexpr int kConnectMode = 110;

int currentTaskId()
{
    return static_cast<int>(gettid() & 0x7fffffff);
}

// A read that will never give a message again (deleted or broken queue, bad handle) ends the
// task's loop; only a time-out is worth another read.
bool readFailedForGood(int result)
{
    return result < 0 && result != TAVRA_TIMEOUT;
}

bool endsTask(int createResult)
{
    return createResult == TAVRA_INVALID || createResult == TAVRA_EXISTS || createResult == TAVRA_SYSTEM;
}

} // namespace

PcoReceiver::PcoReceiver(const char* settingsFile, int& status)
{
    if (settings_.open(settingsFile) != 0) {
        status = kNoSettingsFile;
        return;
    }
    serverQueue_ = settings_.serverName();
    dataSize_ = settings_.dataSize();
    dataQueueSize_ = settings_.dataQueueSize();
    // Each name serves both a queue and the task that reads it, which lets waitForTaskEnd find the
    // task by it. With id 1234 the defaults are "PV1234" and "PVc1234".
    const std::string id = std::to_string(currentTaskId());
    if (dataQueue_.empty())
        dataQueue_ = "PV" + id;
    if (controlQueue_.empty())
        controlQueue_ = "PVc" + id;

    status = startTasks();
    if (status != 0)
        return;
    s_mode(kConnectMode);
    // The tasks create the queues themselves, so a successful start proves nothing yet. If a queue
    // does not appear, the tasks stay until stopTasks ends them.
    if (!waitForQueue(controlQueue_) || !waitForQueue(dataQueue_))
        status = kTaskNotCreated;
}

PcoReceiver::~PcoReceiver()
{
    // Must come before the save: until it has ended, the control task may reload the same
    // settings.
    stopTasks();
    if (tasksCreated_)
        settings_.save();
}

int PcoReceiver::startTasks()
{
    dataTask_ = p_create(dataQueue_.c_str(), &dataTaskEntry, kTaskPriority, this, kDataTaskStack);
    const int createdControl =
        p_create(controlQueue_.c_str(), &controlTaskEntry, kTaskPriority, this, kControlTaskStack);
    // If creation fails, a task already known under that name is used; createdControl keeps the
    // difference, so the clean-up deletes only a task created here.
    controlTask_ = createdControl > 0 ? createdControl : p_open(controlQueue_.c_str());

    int status = 0;
    bool dataStarted = false;
    if (dataTask_ > 0 && controlTask_ > 0) {
        // Set before the starts, because waitForQueue and both read loops give up when they find
        // it false.
        running_.store(true);
        dataStarted = p_start(dataTask_) == 0;
        if (!dataStarted || p_start(controlTask_) != 0)
            status = kTaskNotStarted;
    } else {
        status = kTaskNotCreated;
    }
    if (status == 0) {
        tasksCreated_ = true;
        return 0;
    }
    // A task created here but not started would wait for ever; one that started must be gone
    // before this object may go.
    endReception();
    if (dataTask_ > 0)
        p_delete(dataTask_);
    if (createdControl > 0)
        p_delete(createdControl);
    if (dataStarted)
        waitForTaskEnd(dataQueue_);
    dataTask_ = 0;
    controlTask_ = 0;
    return status;
}

// Opens the queue only as a test and closes it again. 99 tries, each followed by 100 ms of sleep,
// last about 9.9 seconds; a result other than TAVRA_NOT_FOUND ends them, and only a positive one
// is success.
bool PcoReceiver::waitForQueue(const std::string& name) const
{
    for (int attempt = 0; attempt < kQueueWaitTries && running_.load(); ++attempt) {
        const int queue = q_open(name.c_str());
        if (queue != TAVRA_NOT_FOUND) {
            q_close(queue);
            return queue > 0;
        }
        p_sleep(kQueueWaitStepMs, 0);
    }
    return false;
}

// The task is gone when its name can no longer be opened. Nothing limits the polling, so the task
// must already be on its way out.
void PcoReceiver::waitForTaskEnd(const std::string& name)
{
    int task = p_open(name.c_str());
    while (task != TAVRA_NOT_FOUND) {
        p_close(task);
        p_sleep(kQueueWaitStepMs, 0);
        task = p_open(name.c_str());
    }
}

void PcoReceiver::openDispatch()
{
    {
        // The flag is atomic, yet it changes under the lock: otherwise a task in waitForDispatch
        // could find it false, miss the notification and then sleep.
        std::lock_guard lock(dispatchLock_);
        dispatchOpen_.store(true);
    }
    dispatchOpened_.notify_all();
}

void PcoReceiver::endReception()
{
    {
        std::lock_guard lock(dispatchLock_);
        running_.store(false);
    }
    dispatchOpened_.notify_all();
}

bool PcoReceiver::waitForDispatch()
{
    if (dispatchOpen_.load())
        return true;
    std::unique_lock lock(dispatchLock_);
    dispatchOpened_.wait(lock, [this] { return dispatchOpen_.load() || !running_.load(); });
    return dispatchOpen_.load();
}

void PcoReceiver::stopTasks()
{
    if (dataTask_ == 0)
        return;
    endReception();
    // Each task waits in its read; a message wakes it to see that reception ended.
    sendMessage(nullptr, 0, pco::kExit, controlQueue_.c_str(), dataQueue_.c_str());
    sendMessage(nullptr, 0, pco::kExit, controlQueue_.c_str(), controlQueue_.c_str());
    waitForTaskEnd(dataQueue_);
    // The control task cannot wait for its own end. When one of its handlers destroys the
    // receiver, its queue and task are removed here, and the flag tells runControlTask to leave
    // the object alone.
    const bool onControlTask = currentTaskId() == controlTask_;
    if (!onControlTask)
        waitForTaskEnd(controlQueue_);
    dataTask_ = 0;
    controlTask_ = 0;
    if (onControlTask) {
        q_delete(controlQueueHandle_);
        p_delete(currentTaskId());
        if (controlTaskOrphaned_ != nullptr)
            *controlTaskOrphaned_ = true;
    }
}

// Starting from 100, the tries use 100, 89, 80 and so on. The extra entry taken off makes small
// counts shrink too: a tenth of 5 rounds to 0, yet 4 follows. A start value of 0 makes no try and
// gives TAVRA_INVALID.
int PcoReceiver::createWithFewerEntries(const std::function<int(int entries)>& create, int entries)
{
    int result = TAVRA_INVALID;
    while (entries > 0) {
        result = create(entries);
        if (result >= 0 || endsTask(result))
            break;
        entries = entries - entries / 10 - 1;
    }
    return result;
}

void PcoReceiver::dataTaskEntry(void* receiver)
{
    static_cast<PcoReceiver*>(receiver)->runDataTask();
}

void PcoReceiver::controlTaskEntry(void* receiver)
{
    static_cast<PcoReceiver*>(receiver)->runControlTask();
}

void PcoReceiver::runDataTask()
{
    const int queue = createWithFewerEntries(
        [this](int entries) { return q_create(dataQueue_.c_str(), entries, dataSize_); }, dataQueueSize_);
    if (queue < 0)
        return;
    if (waitForQueue(controlQueue_)) {
        std::vector<std::uint8_t> buffer(kDataReadBuffer);
        while (running_.load()) {
            const int length = q_read(queue, buffer.data(), kDataReadBuffer, TAVRA_WAIT_FOREVER, -1);
            // running_ is tested after the read because the message may only be the wake-up from
            // stopTasks, which must not reach the handlers. A time-out passes with a negative
            // length and leads to the next read.
            if (readFailedForGood(length) || !running_.load() || !waitForDispatch())
                break;
            if (length > 0)
                handleDataMessage(buffer.data(), length);
        }
    }
    q_delete(queue);
    p_delete(currentTaskId());
}

void PcoReceiver::handleDataMessage(const std::uint8_t* buffer, int length)
{
    TraceValues values;
    const int parsed = parseData(buffer, length, values);
    if (parsed == kCorruptData) {
        corruptDataMessages_.fetch_add(1);
        onDataFault();
        showStatus(kCorruptDataText);
    } else {
        if (parsed == 0)
            onTrace(values);
        onRawData(buffer, length);
    }
    handledDataMessages_.fetch_add(1);
}

void PcoReceiver::runControlTask()
{
    const int queue = q_create(controlQueue_.c_str(), kControlQueueEntries, kControlMessageSize);
    if (queue < 0)
        return;
    controlQueueHandle_ = queue;
    // The flag lives on this task's stack because the receiver's members are gone once a handler
    // has destroyed it.
    bool orphaned = false;
    controlTaskOrphaned_ = &orphaned;
    if (waitForQueue(dataQueue_)) {
        std::uint8_t buffer[kControlMessageSize];
        while (running_.load()) {
            const int length = q_read(queue, buffer, sizeof buffer, TAVRA_WAIT_FOREVER, -1);
            if (readFailedForGood(length) || !running_.load() || !waitForDispatch())
                break;
            PcoMessage message;
            if (length <= 0 || parseMessage(&message, buffer, static_cast<std::uint16_t>(length)) != 0)
                continue;
            onControlMessage(message.payload, message.payloadLength, message.opcode, message.sender);
            if (orphaned)
                return; // the receiver was destroyed by the handler and has ended this task
        }
    }
    controlTaskOrphaned_ = nullptr;
    q_delete(queue);
    p_delete(currentTaskId());
}

int PcoReceiver::onControlMessage(const std::uint8_t* payload, std::uint16_t length, std::uint16_t opcode,
                                  const char* sender)
{
    switch (opcode) {
    case pco::kExit: running_.store(false); return 0;
    case pco::kServerState:
        if (length == 0)
            return -1;
        // The handler's result is dropped, so a state it refuses still counts as a handled opcode.
        onServerState(payload, sender);
        return 0;
    case pco::kReloadConfig: reloadSettings(); return 0;
    default: return -1;
    }
}

int PcoReceiver::parseData(const std::uint8_t*, int, TraceValues&)
{
    return -1;
}

void PcoReceiver::onTrace(const TraceValues&) {}

void PcoReceiver::onRawData(const std::uint8_t*, int) {}

void PcoReceiver::onDataFault() {}

void PcoReceiver::reloadSettings()
{
    settings_.reload();
}
