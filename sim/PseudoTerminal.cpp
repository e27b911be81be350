/*
 * Opens a pseudo-terminal master as a raw line and watches its device through inotify. open()
 * builds the object only once master and watch exist, and returns it only if raw mode took hold.
 * Between peers forgetPeer() resets the same pair, using takeOpenings() to discard the event its
 * own probe raises.
 */
#include "sim/PseudoTerminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::unique_ptr<PseudoTerminal> PseudoTerminal::open(std::string* error)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0) {
        *error = std::string("posix_openpt: ") + std::strerror(errno);
        return nullptr;
    }
    char name[128];
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
        *error = std::string("pseudo-terminal set-up: ") + std::strerror(errno);
        close(master);
        return nullptr;
    }
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, name, IN_OPEN) < 0) {
        *error = std::string("watch on ") + name + ": " + std::strerror(errno);
        // The watch may be open already when only inotify_add_watch failed.
        if (watch >= 0) {
            close(watch);
        }
        close(master);
        return nullptr;
    }
    std::unique_ptr<PseudoTerminal> terminal(new PseudoTerminal(master, watch, name));
    // From here on the destructor closes both descriptors, so this failure needs no close calls.
    if (!terminal->makeRaw()) {
        *error = std::string("raw mode: ") + std::strerror(errno);
        return nullptr;
    }
    return terminal;
}

PseudoTerminal::~PseudoTerminal()
{
    close(watch_);
    close(master_);
}

// Settings made through the master apply to the device side of the pair.
bool PseudoTerminal::makeRaw()
{
    termios settings{};
    if (tcgetattr(master_, &settings) != 0) {
        return false;
    }
    cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    cfsetspeed(&settings, B115200);
    return tcsetattr(master_, TCSANOW, &settings) == 0;
}

bool PseudoTerminal::takeOpenings()
{
    bool opened = false;
    alignas(inotify_event) char events[1024];
    // One read can return several events, so it repeats until the non-blocking descriptor has none
    // left; their contents do not matter.
    while (read(watch_, events, sizeof events) > 0) {
        opened = true;
    }
    return opened;
}

bool PseudoTerminal::forgetPeer()
{
    tcflush(master_, TCIOFLUSH);
    makeRaw();
    const int probe = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0) {
        // EBUSY is how a locked terminal refuses an open; other errors do not count as a lock.
        return errno != EBUSY;
    }
    int exclusive = 0;
    if (ioctl(probe, TIOCGEXCL, &exclusive) == 0 && exclusive) {
        ioctl(probe, TIOCNXCL);
    }
    close(probe);
    takeOpenings(); // the probe is no peer
    return true;
}
