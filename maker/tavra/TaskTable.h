#pragma once

#include "maker/tavra/tavra.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// The control block a task's p_getcb hands out; callers read the name at a fixed byte.
struct TaskControlBlock {
    int32_t handle;
    int32_t priority;
    int32_t stackSize;
    uint8_t reserved[33];
    char name[TAVRA_NAME_MAX + 1];
};
static_assert(offsetof(TaskControlBlock, name) == TAVRA_CB_NAME_OFFSET);

// The tasks of this process, each a detached thread that waits for its start.
//
// Threads: every member may be called from any thread; mutex_ guards tasks_ and every
// Task's state and handle. A task's thread removes its own entry when its entry returns.
class TaskTable {
  public:
    static TaskTable& instance();

    int create(const char* name, TaskEntry entry, int priority, void* argument, int stackSize);
    int start(int handle);
    int remove(int handle);
    int open(const char* name);
    int controlBlock(int taskId, char** block);

  private:
    enum class State { Created, Started, Cancelled };
    struct Task {
        TaskEntry entry = nullptr;
        void* argument = nullptr;
        State state = State::Created;
        TaskControlBlock block{};
    };

    static void* threadMain(void* context);
    void run(const std::shared_ptr<Task>& task);
    std::shared_ptr<Task> findByHandle(int handle);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, std::shared_ptr<Task>> tasks_; // by name
};
