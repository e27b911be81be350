#pragma once

#include "testif/ProcessRegistry.h"
#include "testif/ProcessRegistryClient.h"

#include <memory>
#include <string>

// Starts one command as a child process with its standard input and output on pipes; a
// worker thread of its own reads and drops the child's output until the child ends, then
// reaps it. The child is registered under its program name so that it can be closed later.
//
// Threads: start is called by one thread at a time. The worker touches only the shared
// launch state (guarded by its own mutex), never the runner, so a runner may be destroyed
// while its child still runs.
class ProcessRunner : public ProcessRegistryClient {
  public:
    // Longest wait for the worker to report that the child was created.
    static constexpr int kReadyTimeoutMs = 10000;

    ProcessRunner();
    ~ProcessRunner() override;

    // Starts command (program name first) from the directory prefix. Returns the child's
    // process handle, 0 when it could not be created or was not reported within 10 s. The
    // show-window value is kept for the record; the last argument is not used.
    ProcessHandle start(const std::string& directoryPrefix, const std::string& command, int showWindow,
                        int unused);

    const std::string& commandLine() const { return commandLine_; }
    int showWindow() const { return showWindow_; }
    ProcessHandle process() const { return process_; }
    // True from construction until the child has ended.
    bool alive() const;

  private:
    struct Launch;
    static void runWorker(std::shared_ptr<Launch> launch);

    int settleTime_ = 50;
    std::string commandLine_;
    int showWindow_ = 0;
    std::shared_ptr<Launch> launch_;
    ProcessHandle process_ = 0;
    pid_t processId_ = 0;
};
