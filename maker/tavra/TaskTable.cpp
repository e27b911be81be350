/*
 * Runs named tasks on detached threads that park until they are started or cancelled. Creating a
 * task reserves its name, spawns the thread and waits until the thread publishes its kernel id as
 * the handle. The thread then sleeps in run until start or remove changes its state, and at the
 * end takes itself out of the table. One mutex guards the table and the states, and one condition
 * variable signals every change, so each waiter tests its own condition.
 */
#include "maker/tavra/TaskTable.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

// Small requested stacks (16000 bytes) are too tight for instrumented builds; a larger
// reservation costs only address space.
constexpr size_t kMinimumStack = 1u << 20;

struct ThreadStart {
    TaskTable* table;
    std::shared_ptr<void> task;
};

size_t stackBytes(int requested)
{
    // A negative request counts as 0. With 4096-byte pages, 16000 gives 1048576 and 1048577 is
    // rounded up to 1052672.
    size_t size = std::max(kMinimumStack, static_cast<size_t>(std::max(requested, 0)));
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return (size + page - 1) / page * page;
}

bool validName(const char* name)
{
    if (name == nullptr) {
        return false;
    }
    const size_t length = strnlen(name, TAVRA_NAME_MAX + 1);
    return length > 0 && length <= TAVRA_NAME_MAX;
}

} // namespace

TaskTable& TaskTable::instance()
{
    // Never destroyed: task threads may still run while the process exits.
    static auto* const instance = new TaskTable;
    return *instance;
}

int TaskTable::create(const char* name, TaskEntry entry, int priority, void* argument, int stackSize)
{
    if (!validName(name) || entry == nullptr) {
        return TAVRA_INVALID;
    }
    auto task = std::make_shared<Task>();
    task->entry = entry;
    task->argument = argument;
    task->block.priority = priority;
    task->block.stackSize = stackSize;
    // validName has bounded the length, so the whole name is copied; run later looks up the table
    // entry by this copy.
    std::strncpy(task->block.name, name, TAVRA_NAME_MAX);
    {
        std::lock_guard lock(mutex_);
        // Reserving the name before the thread exists lets only one of two simultaneous creates go
        // on.
        if (!tasks_.try_emplace(name, task).second) {
            return TAVRA_EXISTS;
        }
    }

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, stackBytes(stackSize));
    // Once pthread_create succeeds the new thread owns this and frees it; on failure it is deleted
    // here.
    auto* start = new ThreadStart{this, task};
    pthread_t thread;
    const int error = pthread_create(&thread, &attributes, &TaskTable::threadMain, start);
    pthread_attr_destroy(&attributes);

    std::unique_lock lock(mutex_);
    if (error != 0) {
        delete start;
        tasks_.erase(name);
        return TAVRA_SYSTEM;
    }
    // The handle is the thread's kernel id, known only once the thread runs.
    changed_.wait(lock, [&] { return task->block.handle != 0; });
    // The local shared_ptr keeps the block readable even if the task has already been started and
    // has ended.
    return task->block.handle;
}

void* TaskTable::threadMain(void* context)
{
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(context));
    auto task = std::static_pointer_cast<Task>(start->task);
    TaskTable* table = start->table;
    start.reset();
    table->run(task);
    return nullptr;
}

void TaskTable::run(const std::shared_ptr<Task>& task)
{
    std::unique_lock lock(mutex_);
    task->block.handle = static_cast<int32_t>(gettid() & 0x7fffffff);
    // Creators and parked threads wait on the same condition variable, so waking just one could
    // pick the wrong waiter.
    changed_.notify_all();
    changed_.wait(lock, [&] { return task->state != State::Created; });
    if (task->state == State::Started) {
        // The entry runs without the mutex, so it may call the table itself and does not block
        // other tasks.
        lock.unlock();
        task->entry(task->argument);
        lock.lock();
    }
    auto entry = tasks_.find(task->block.name);
    // The name comes from a block that controlBlock hands out as writable, so the pointer
    // comparison keeps another task's entry from being erased.
    if (entry != tasks_.end() && entry->second == task) {
        tasks_.erase(entry);
    }
    changed_.notify_all();
}

// The caller holds mutex_. Handle 0 is refused because it marks a task whose thread has not yet
// published its id.
std::shared_ptr<TaskTable::Task> TaskTable::findByHandle(int handle)
{
    if (handle <= 0) {
        return nullptr;
    }
    for (const auto& [name, task] : tasks_) {
        if (task->block.handle == handle) {
            return task;
        }
    }
    return nullptr;
}

int TaskTable::start(int handle)
{
    std::lock_guard lock(mutex_);
    auto task = findByHandle(handle);
    if (!task) {
        return TAVRA_NOT_FOUND;
    }
    if (task->state != State::Created) {
        return TAVRA_STATE;
    }
    // A task leaves Created only once, so a second start, or a start after a cancel, gets
    // TAVRA_STATE.
    task->state = State::Started;
    changed_.notify_all();
    return TAVRA_OK;
}

int TaskTable::remove(int handle)
{
    std::lock_guard lock(mutex_);
    auto task = findByHandle(handle);
    if (!task) {
        return TAVRA_NOT_FOUND;
    }
    // A running thread cannot be stopped safely from outside; it leaves the table when its
    // entry returns. One that never started ends without running.
    if (task->state == State::Created) {
        // The name stays taken until the parked thread wakes and erases its entry, so a create
        // right after this can still get TAVRA_EXISTS.
        task->state = State::Cancelled;
        changed_.notify_all();
    }
    return TAVRA_OK;
}

int TaskTable::open(const char* name)
{
    if (!validName(name)) {
        return TAVRA_NOT_FOUND;
    }
    std::lock_guard lock(mutex_);
    auto entry = tasks_.find(name);
    if (entry == tasks_.end() || entry->second->block.handle == 0) {
        return TAVRA_NOT_FOUND;
    }
    return entry->second->block.handle;
}

// The block lives inside the Task and the pointer holds no share in it, so it must not be used
// after the task has ended.
int TaskTable::controlBlock(int taskId, char** block)
{
    if (block == nullptr) {
        return TAVRA_INVALID;
    }
    std::lock_guard lock(mutex_);
    // Clears the top bit as run does for handles: -2147482648 finds the task with handle 1000.
    auto task = findByHandle(taskId & 0x7fffffff);
    if (!task) {
        return TAVRA_NOT_FOUND;
    }
    *block = reinterpret_cast<char*>(&task->block);
    return TAVRA_OK;
}
