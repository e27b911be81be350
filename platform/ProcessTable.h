#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The running processes as /proc shows them. Safe from any thread; every answer is a
// snapshot that may be stale a moment later.
class ProcessTable {
  public:
    static std::vector<pid_t> processIds();
    // True while the process exists and has not ended; a zombie has ended.
    static bool isRunning(pid_t pid);
    // File name (without directory) of the program the process runs, from its executable.
    // Empty for a process the caller may not inspect (another user's), which is thus skipped
    // by every lookup by name: its arguments could name any program.
    static std::string programName(pid_t pid);
};
