#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A child process started without a shell, its standard input on one pipe and its standard
// output and error together on another. Every wait has a bound except drainUntilExit, which
// a thread of its own runs for the child's whole life.
//
// Threads: pid, signal, waitForExit and hasExited may be called from any thread; mutex_
// guards reaped_ and status_ so that the id is never signalled after it was reaped (and
// perhaps reused). readLine and drainUntilExit belong to one reading thread at a time.
class ChildProcess {
  public:
    // Starts the program at arguments[0] (a path; no search) in its own process group.
    // Returns null when it cannot start; *error then holds the system error number.
    static std::unique_ptr<ChildProcess> start(const std::vector<std::string>& arguments,
                                               int* error = nullptr);
    // A child still running is killed and reaped.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Next line of output without its line break; false at end of output or after timeoutMs.
    bool readLine(std::string& line, int timeoutMs);
    // Reads and drops the output until the child has ended, then reaps it.
    void drainUntilExit();
    void closeInput();

    // Sends a signal while the child has not been reaped; false afterwards.
    bool signal(int signalNumber);
    // Waits up to timeoutMs for the child to end and reaps it; true once it has ended.
    bool waitForExit(int timeoutMs);
    bool hasExited();
    // The wait status (as from waitpid) once the child has ended.
    int exitStatus();

  private:
    ChildProcess(pid_t pid, int pidFd, int input, int output);
    bool reap();
    void dropChunk();

    const pid_t pid_;
    const int pidFd_;
    int input_;
    int output_;
    std::string pending_; // output read past the last line handed out
    std::mutex mutex_;
    bool reaped_ = false;
    int status_ = 0;
};
