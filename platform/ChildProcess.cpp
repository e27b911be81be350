/*
 * Starts a program with posix_spawn, reads its merged output through a pipe and collects its end
 * with waitpid. A caller talks to the child with readLine, then may hand the reading side to
 * drainUntilExit, so that a full pipe does not block the child. Every wait ends in reap(), which
 * alone calls waitpid and records the result under mutex_. A process descriptor, where the system
 * offers one, lets poll wait for the child's end; otherwise the waits fall back to short time
 * slices.
 */
#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace {

constexpr int kKillBoundMs = 2000;
constexpr int kChunk = 256;

// Returns -1 when the headers or the running kernel lack the call; the waiting methods take a
// negative descriptor as the sign to use the clock.
int openPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Sets the descriptor to -1, so a second close does nothing and cannot hit a number that was since
// given to another file.
void closeFd(int& fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// Holds the spawn settings for the length of one posix_spawn call and frees them on each way out
// of the scope.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

    SpawnSetup(int input, int output)
    {
        posix_spawn_file_actions_init(&actions);
        // The copies made by dup2 lack the close-on-exec flag, so these three stay open in the new
        // program while the original pipe ends close.
        posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        // A blocked or ignored signal stays so across exec. Without this reset a parent that
        // ignores SIGPIPE, for example, would pass that on to the child.
        for (int signalNumber : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2}) {
            sigaddset(&defaults, signalNumber);
        }
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        // Its own process group: signals meant for ours do not reach it.
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes,
                                 POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

} // namespace

ChildProcess::ChildProcess(pid_t pid, int pidFd, int input, int output)
    : pid_(pid), pidFd_(pidFd), input_(input), output_(output)
{
}

std::unique_ptr<ChildProcess> ChildProcess::start(const std::vector<std::string>& arguments, int* error)
{
    int ignored = 0;
    // Gives the code below one place to write to, whether or not the caller passed a pointer.
    // After a successful start it holds 0.
    int& failure = error != nullptr ? *error : ignored;
    if (arguments.empty()) {
        failure = EINVAL;
        return nullptr;
    }
    int inputPipe[2];
    int outputPipe[2];
    // Close-on-exec everywhere, so no other child inherits these ends and holds them open.
    if (pipe2(inputPipe, O_CLOEXEC) != 0) {
        failure = errno;
        return nullptr;
    }
    if (pipe2(outputPipe, O_CLOEXEC) != 0) {
        failure = errno;
        close(inputPipe[0]);
        close(inputPipe[1]);
        return nullptr;
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        // The pointers refer to the caller's strings, which outlive the spawn call. The cast only
        // satisfies the parameter type of posix_spawn.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    {
        SpawnSetup setup(inputPipe[0], outputPipe[1]);
        // posix_spawn returns the error number itself, so errno is not consulted here.
        failure = posix_spawn(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), environ);
    }
    // The parent must give up the child's ends: while it held the write end of the output pipe,
    // reading would never reach the end of output.
    close(inputPipe[0]);
    close(outputPipe[1]);
    if (failure != 0) {
        close(inputPipe[1]);
        close(outputPipe[0]);
        return nullptr;
    }
    return std::unique_ptr<ChildProcess>(new ChildProcess(pid, openPidFd(pid), inputPipe[1], outputPipe[0]));
}

// waitForExit(0) only looks, without waiting. After SIGKILL the wait is limited to kKillBoundMs,
// so that destruction cannot block without end.
ChildProcess::~ChildProcess()
{
    if (!waitForExit(0)) {
        signal(SIGKILL);
        waitForExit(kKillBoundMs);
    }
    closeFd(input_);
    closeFd(output_);
    if (pidFd_ >= 0) {
        close(pidFd_);
    }
}

// Looks in pending_ before the clock and the pipe, so a line already read is returned even with
// timeoutMs 0 or after the output was closed. One read may bring several lines; the rest waits in
// pending_ for the next calls.
bool ChildProcess::readLine(std::string& line, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return true;
        }
        // Worked out anew in each round, so interrupted polls and partial lines do not extend the
        // total wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (output_ < 0 || left.count() <= 0) {
            return false;
        }
        pollfd ready{output_, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char chunk[kChunk];
        const ssize_t got = read(output_, chunk, sizeof chunk);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        pending_.append(chunk, static_cast<size_t>(got));
    }
}

// The child's end stops the loop, not the end of output. Output still in the pipe at that moment
// is discarded by the close below.
void ChildProcess::drainUntilExit()
{
    // Watch the child itself as well as its output: a grandchild that inherited the output
    // could keep it open long after the child is gone.
    while (!hasExited()) {
        std::vector<pollfd> watched;
        if (pidFd_ >= 0) {
            watched.push_back({pidFd_, POLLIN, 0});
        }
        if (output_ >= 0) {
            watched.push_back({output_, POLLIN, 0});
        }
        // With neither descriptor left there is nothing to poll, so waitForExit sleeps in short
        // steps until the child ends.
        if (watched.empty()) {
            waitForExit(-1);
            break;
        }
        // Without a process descriptor only the clock tells when to look at the child again.
        if (poll(watched.data(), watched.size(), pidFd_ >= 0 ? -1 : 100) < 0 && errno != EINTR) {
            waitForExit(-1);
            break;
        }
        for (const pollfd& entry : watched) {
            if (entry.fd == output_ && (entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                dropChunk();
            }
        }
    }
    closeFd(output_);
}

// Called only after poll reported the output, so the read does not block. At end of output the
// descriptor is closed; otherwise poll would report the hang-up again at once and the loop would
// spin.
void ChildProcess::dropChunk()
{
    char chunk[kChunk];
    const ssize_t got = read(output_, chunk, sizeof chunk);
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
        closeFd(output_);
    }
}

void ChildProcess::closeInput()
{
    closeFd(input_);
}

// The lock spans both the check and the kill, so no other thread can reap the child, and thereby
// free its id, between them.
bool ChildProcess::signal(int signalNumber)
{
    std::lock_guard lock(mutex_);
    return !reaped_ && kill(pid_, signalNumber) == 0;
}

// Never blocks, because of WNOHANG. Once reaped_ is set, later calls skip waitpid and just repeat
// the answer.
bool ChildProcess::reap()
{
    std::lock_guard lock(mutex_);
    if (!reaped_) {
        int status = 0;
        const pid_t result = waitpid(pid_, &status, WNOHANG);
        if (result == pid_) {
            reaped_ = true;
            status_ = status;
        } else if (result < 0 && errno == ECHILD) {
            reaped_ = true; // someone else reaped it
        }
    }
    return reaped_;
}

// A negative timeoutMs waits without limit, and 0 checks without sleeping. The result of poll is
// ignored, since reap() decides whether the child has ended.
bool ChildProcess::waitForExit(int timeoutMs)
{
    if (reap()) {
        return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (timeoutMs >= 0 && left.count() <= 0) {
            // One last look, as the child may have ended during the final wait.
            return reap();
        }
        if (pidFd_ >= 0) {
            pollfd ended{pidFd_, POLLIN, 0};
            poll(&ended, 1, timeoutMs < 0 ? -1 : static_cast<int>(left.count()));
        } else {
            // Without process descriptors there is nothing to wait on but the clock.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (reap()) {
            return true;
        }
    }
}

bool ChildProcess::hasExited()
{
    return reap();
}

// Gives 0 while the child has not been reaped, and also when its status was collected elsewhere,
// so 0 alone does not prove a normal end.
int ChildProcess::exitStatus()
{
    std::lock_guard lock(mutex_);
    return status_;
}
