#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

// A forked copy of the test process that runs one function, optionally as another user, and
// talks to the test over two pipes: the child reports numbers, the test tells it to go on.
// A crash in the child shows in its exit status instead of ending the test program.
class ForkedChild {
  public:
    using Body = std::function<int(ForkedChild&)>;

    struct Identity {
        uid_t user;
        gid_t group;
    };

    // user: when set, the child drops its supplementary groups and takes that group and user
    // before the body runs (exit status 90 when it cannot).
    static std::unique_ptr<ForkedChild> start(const Body& body, const Identity* user = nullptr)
    {
        signal(SIGPIPE, SIG_IGN); // a child that died must fail the test, not end it
        int toChild[2];
        int toParent[2];
        if (pipe2(toChild, O_CLOEXEC) != 0) {
            return nullptr;
        }
        if (pipe2(toParent, O_CLOEXEC) != 0) {
            closeBoth(toChild);
            return nullptr;
        }
        const pid_t pid = fork();
        if (pid < 0) {
            closeBoth(toChild);
            closeBoth(toParent);
            return nullptr;
        }
        if (pid == 0) {
            close(toChild[1]);
            close(toParent[0]);
            std::unique_ptr<ForkedChild> self(new ForkedChild(0, -1, toChild[0], toParent[1]));
            if (user != nullptr && (setgroups(0, nullptr) != 0 || setgid(user->group) != 0 ||
                                    setuid(user->user) != 0 || getuid() != user->user)) {
                _exit(90);
            }
            _exit(body(*self));
        }
        close(toChild[0]);
        close(toParent[1]);
        const int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        return std::unique_ptr<ForkedChild>(new ForkedChild(pid, pidFd, toParent[0], toChild[1]));
    }

    ~ForkedChild()
    {
        closeFd(input_);
        closeFd(output_);
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
        }
        closeFd(pidFd_);
    }
    ForkedChild(const ForkedChild&) = delete;
    ForkedChild& operator=(const ForkedChild&) = delete;

    // In the child: hands a number to the test.
    void report(int value) { (void)!write(output_, &value, sizeof value); }
    // In the child: waits until the test says go; false when the test closed the pipe.
    bool awaitGo()
    {
        char signal = 0;
        return read(input_, &signal, 1) == 1;
    }

    // In the test: the child's next number; false after timeoutMs or when the child ended.
    bool next(int& value, int timeoutMs = 10000)
    {
        pollfd ready{input_, POLLIN, 0};
        return poll(&ready, 1, timeoutMs) == 1 && read(input_, &value, sizeof value) == sizeof value;
    }
    void go() { (void)!write(output_, "g", 1); }
    // In the test: the child's process id, for signals.
    pid_t pid() const { return pid_; }
    // In the test: waits up to timeoutMs for the child to end (killing it after that) and
    // describes how it ended: "exit N" or "signal N".
    std::string finish(int timeoutMs = 10000)
    {
        pollfd ended{pidFd_, POLLIN, 0};
        if (pidFd_ < 0 || poll(&ended, 1, timeoutMs) != 1) {
            kill(pid_, SIGKILL);
        }
        waitpid(pid_, &status_, 0);
        reaped_ = true;
        return WIFEXITED(status_) ? "exit " + std::to_string(WEXITSTATUS(status_))
                                  : "signal " + std::to_string(WTERMSIG(status_));
    }

  private:
    ForkedChild(pid_t pid, int pidFd, int input, int output)
        : pid_(pid), pidFd_(pidFd), input_(input), output_(output)
    {
    }
    static void closeBoth(int fds[2])
    {
        close(fds[0]);
        close(fds[1]);
    }
    static void closeFd(int fd)
    {
        if (fd >= 0) {
            close(fd);
        }
    }

    pid_t pid_;
    int pidFd_;
    int input_;
    int output_;
    int status_ = 0;
    bool reaped_ = false;
};
