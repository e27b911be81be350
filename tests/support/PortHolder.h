#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

// Another process that opens a device and holds it, as a program that keeps a serial port open
// does, until the holder is destroyed: with the lock that serial programs take on the device, or
// with the terminal's exclusive mode. held() is false when it could not.
class PortHolder {
  public:
    enum class Hold { Lock, ExclusiveMode };

    explicit PortHolder(const std::string& device, Hold hold = Hold::Lock)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL); // gone with the test process (a death test's copy too)
            ::close(ready[0]);
            const int held = ::open(device.c_str(), O_RDWR | O_NOCTTY);
            const bool holding = held >= 0 && (hold == Hold::Lock ? ::flock(held, LOCK_EX) == 0
                                                                  : ::ioctl(held, TIOCEXCL) == 0);
            if (!holding)
                ::_exit(1);
            (void)!::write(ready[1], "r", 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        held_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~PortHolder()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;

    bool held() const { return held_; }

  private:
    pid_t pid_ = -1;
    bool held_ = false;
};
