/*
 * C entry points that pass task calls to the process's TaskTable and queue calls to its QueueTable
 * and hand their results back unchanged. Reading and writing first look up the handle, then work
 * on the queue found. Sleeping, the clock and the calls with nothing to do are answered here.
 */
#include "maker/tavra/tavra.h"

#include "maker/tavra/QueueTable.h"
#include "maker/tavra/TaskTable.h"

#include <chrono>
#include <thread>

extern "C" {

int p_create(const char* name, TaskEntry entry, int priority, void* argument, int stackSize)
{
    return TaskTable::instance().create(name, entry, priority, argument, stackSize);
}

int p_start(int handle)
{
    return TaskTable::instance().start(handle);
}

int p_delete(int handle)
{
    return TaskTable::instance().remove(handle);
}

int p_open(const char* name)
{
    return TaskTable::instance().open(name);
}

int p_close(int)
{
    return TAVRA_OK; // task handles hold nothing
}

int p_sleep(int milliseconds, int)
{
    // A negative duration counts as 0, so it returns TAVRA_OK without a wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds > 0 ? milliseconds : 0));
    return TAVRA_OK;
}

int p_getcb(int taskId, char** controlBlock)
{
    return TaskTable::instance().controlBlock(taskId, controlBlock);
}

int q_create(const char* name, int entries, int maxMessage)
{
    return QueueTable::instance().create(name, entries, maxMessage);
}

int q_open(const char* name)
{
    return QueueTable::instance().open(name);
}

int q_close(int handle)
{
    return QueueTable::instance().close(handle);
}

int q_read(int handle, void* buffer, int bufferSize, int timeoutMs, int)
{
    // When find gives nothing, the result is -9 and the buffer stays untouched.
    auto queue = QueueTable::instance().find(handle);
    return queue ? queue->read(buffer, bufferSize, timeoutMs) : TAVRA_BAD_HANDLE;
}

int q_write(int handle, const void* message, int length, int timeoutMs, int)
{
    auto queue = QueueTable::instance().find(handle);
    return queue ? queue->write(message, length, timeoutMs) : TAVRA_BAD_HANDLE;
}

int q_delete(int handle)
{
    return QueueTable::instance().remove(handle);
}

int s_mode(int)
{
    return TAVRA_OK;
}

int s_time(int64_t* milliseconds)
{
    // The time follows the system clock, which can be set back, so the difference of two readings
    // is no reliable duration.
    if (milliseconds == nullptr) {
        return TAVRA_INVALID;
    }
    using namespace std::chrono;
    *milliseconds = duration_cast<std::chrono::milliseconds>(system_clock::now().time_since_epoch()).count();
    return TAVRA_OK;
}

} // extern "C"
