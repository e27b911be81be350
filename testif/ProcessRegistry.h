#pragma once

#include "platform/ChildProcess.h"

#include <sys/types.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// A process handle: the process id of a started child; 0 for none.
using ProcessHandle = pid_t;

struct ProcessRecord {
    std::string name; // the program as started, lower case ("duvik.exe")
    ProcessHandle process = 0;
    pid_t processId = 0;
    std::shared_ptr<ChildProcess> child; // signals and reaps the child; null when not ours
};

// The children this program started, for the whole process.
//
// Threads: every member may be called from any thread; mutex_ guards records_.
class ProcessRegistry {
  public:
    static ProcessRegistry& instance();

    void registerProcess(const std::string& name, ProcessHandle process, pid_t processId,
                         std::shared_ptr<ChildProcess> child = nullptr);
    void unregisterProcess(ProcessHandle process);
    // The first record whose name equals name exactly.
    std::optional<ProcessRecord> findRegistered(const std::string& name) const;

  private:
    mutable std::mutex mutex_;
    std::map<ProcessHandle, ProcessRecord> records_;
};
