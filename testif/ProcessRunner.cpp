/*
 * Starts a child on a detached worker thread and waits until that worker reports it. The two sides
 * meet only in a Launch object: the worker stores the child and sets ready, then start registers
 * the child and returns its pid.
 */
#include "testif/ProcessRunner.h"

#include "testif/ProcessCommandLine.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

struct ProcessRunner::Launch {
    std::vector<std::string> arguments;
    std::mutex mutex;
    std::condition_variable reported;
    bool ready = false;                  // guarded by mutex
    std::shared_ptr<ChildProcess> child; // guarded by mutex; null when creation failed
    std::atomic<bool> alive{true};
};

ProcessRunner::ProcessRunner() = default;

ProcessRunner::~ProcessRunner() = default;

bool ProcessRunner::alive() const
{
    // Before the first start there is no launch, which counts as alive.
    return !launch_ || launch_->alive.load();
}

ProcessHandle ProcessRunner::start(const std::string& directoryPrefix, const std::string& command,
                                   int showWindow, int)
{
    settleTime_ = 50;
    commandLine_ = ProcessCommandLine::build(directoryPrefix, command);
    showWindow_ = showWindow;
    process_ = 0;
    processId_ = 0;
    launch_ = std::make_shared<Launch>();
    launch_->arguments = ProcessCommandLine::arguments(directoryPrefix, command);
    if (launch_->arguments.empty()) {
        launch_->alive = false;
        return 0;
    }
    std::thread(&ProcessRunner::runWorker, launch_).detach();

    std::shared_ptr<ChildProcess> child;
    {
        std::unique_lock lock(launch_->mutex);
        // The predicate covers a report that came before the wait began, as well as spurious
        // wake-ups.
        if (!launch_->reported.wait_for(lock, std::chrono::milliseconds(kReadyTimeoutMs),
                                        [this] { return launch_->ready; })) {
            return 0;
        }
        child = launch_->child;
    }
    if (!child) {
        return 0;
    }
    process_ = child->pid();
    processId_ = child->pid();
    ProcessRegistry::instance().registerProcess(ProcessCommandLine::registryName(command), process_,
                                                processId_, child);
    // The child is already registered during this pause, so it can be found and closed by name.
    std::this_thread::sleep_for(std::chrono::milliseconds(settleTime_));
    return process_;
}

// The pointer is taken by value, so the launch state lives on when the runner is destroyed or
// starts another command.
void ProcessRunner::runWorker(std::shared_ptr<Launch> launch)
{
    std::shared_ptr<ChildProcess> child = ChildProcess::start(launch->arguments);
    {
        std::lock_guard lock(launch->mutex);
        launch->child = child;
        launch->ready = true;
    }
    launch->reported.notify_all();
    if (child) {
        // The output has to be read even though it is dropped; a child writing to a full pipe
        // would block.
        child->drainUntilExit();
    }
    launch->alive = false;
}
