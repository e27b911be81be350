/*
 * Drives a tty as a raw byte line on a non-blocking descriptor, with the waiting done by poll() so
 * that a read or write can end at a deadline. The constructor turns the name into a path and opens
 * it; descriptor_ is set only once every needed step has succeeded. The configuration calls share
 * one get-change-set step, while time-outs are merely stored and turned into deadlines by the next
 * read or write. Errno values are translated by codeOf() for lastError_, and read() and write()
 * still return the bytes moved before an error.
 */
#include "platform/SerialPort.h"

// termios2 (any rate through BOTHER) comes from the kernel headers, which cannot be mixed
// with <termios.h>; every line setting here goes through them.
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr const char* kComPrefix = "COM";

// EIO is 5 on Linux, the same number as kErrorAccessDenied, so it must be translated: passed
// through as it is, a device fault would look like a refused port. Values without a case, such as
// ENOENT, keep their errno number.
std::uint32_t codeOf(int systemError)
{
    switch (systemError) {
    case EACCES:
    case EPERM: return SerialPort::kErrorAccessDenied;
    case EIO: return SerialPort::kErrorDeviceIo;
    default: return static_cast<std::uint32_t>(systemError);
    }
}

} // namespace

bool SerialPort::isComName(const std::string& name)
{
    // The upper limit of 12 characters leaves at most 9 digits, so the number fits the int that
    // devicePath() parses it into.
    if (name.size() <= 3 || name.size() > 12 || strncasecmp(name.c_str(), kComPrefix, 3) != 0)
        return false;
    return std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

SerialPort::SerialPort(const std::string& portName)
{
    const std::string path = devicePath(portName);
    if (path.empty()) {
        fail(ENOENT);
        return;
    }
    open(path);
}

SerialPort::~SerialPort()
{
    if (!isOpen())
        return;
    purge(kPurgeTxAbort | kPurgeRxAbort | kPurgeTxClear | kPurgeRxClear);
    // A pseudo-terminal outlives its users: leave it open to the next one.
    ::ioctl(descriptor_, TIOCNXCL);
    ::close(descriptor_);
}

std::string SerialPort::devicePath(const std::string& portName)
{
    if (!isComName(portName))
        return portName;
    // COM numbers start at 1 and ttyS numbers at 0: COM3 gives /dev/ttyS2.
    const int number = std::stoi(portName.substr(3));
    return number >= 1 ? "/dev/ttyS" + std::to_string(number - 1) : std::string();
}

std::string SerialPort::errorText(std::uint32_t code)
{
    switch (code) {
    case kErrorAccessDenied: return "Access is denied.";
    case kErrorIoIncomplete: return "Overlapped I/O event is not in a signaled state.";
    case kErrorIoPending: return "Overlapped I/O operation is in progress.";
    case kErrorDeviceIo: code = EIO; break;
    default: break;
    }
    char buffer[256];
    return ::strerror_r(static_cast<int>(code), buffer, sizeof buffer);
}

void SerialPort::open(const std::string& path)
{
    // O_NONBLOCK keeps the open from waiting for a carrier and later makes read and write return
    // EAGAIN, which their loops rely on. O_NOCTTY keeps the tty from becoming the program's
    // controlling terminal.
    const int descriptor = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        // EBUSY: another program opened it exclusively.
        heldElsewhere_ = errno == EBUSY;
        lastError_ = errno == EBUSY ? kErrorAccessDenied : codeOf(errno);
        return;
    }
    int exclusive = 0;
    termios2 line{};
    // Getting the settings also proves that the path is a terminal: a regular file fails here,
    // before any lock is tried. The error is stored before ::close, which may change errno.
    if (::ioctl(descriptor, TCGETS2, &line) != 0) {
        lastError_ = codeOf(errno);
        ::close(descriptor);
        return;
    }
    // An exclusive holder does not keep out the superuser; ask for it so that KVT never takes
    // a port from another program, whoever runs it. The lock covers programs that use flock.
    if ((::ioctl(descriptor, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) ||
        (::flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)) {
        lastError_ = kErrorAccessDenied;
        heldElsewhere_ = true;
        ::close(descriptor);
        return;
    }
    ::ioctl(descriptor, TIOCEXCL);
    // Left on, such flags would alter binary data: ICRNL turns a received CR into LF, and IXON
    // swallows the XON and XOFF bytes. setFlowControl() switches IXON and IXOFF back on when
    // asked.
    line.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    line.c_oflag &= ~OPOST;
    line.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    line.c_cflag |= CREAD | CLOCAL;
    // Reads never block (the descriptor is non-blocking); VMIN 1 makes an empty line answer
    // EAGAIN, so that a read of 0 bytes means the other end hung up.
    line.c_cc[VMIN] = 1;
    line.c_cc[VTIME] = 0;
    if (::ioctl(descriptor, TCSETS2, &line) != 0) {
        lastError_ = codeOf(errno);
        ::ioctl(descriptor, TIOCNXCL);
        ::close(descriptor);
        return;
    }
    descriptor_ = descriptor;
}

bool SerialPort::fail(int systemError)
{
    lastError_ = codeOf(systemError);
    return false;
}

// Reads the current settings, lets change edit them and writes them back, so settings that one
// call does not touch survive it. A change that returns false is reported as EINVAL and nothing is
// written to the device.
bool SerialPort::configure(const auto& change)
{
    if (!isOpen())
        return false;
    lastError_ = 0;
    termios2 line{};
    if (::ioctl(descriptor_, TCGETS2, &line) != 0)
        return fail(errno);
    if (!change(line))
        return fail(EINVAL);
    if (::ioctl(descriptor_, TCSETS2, &line) != 0)
        return fail(errno);
    return true;
}

bool SerialPort::setFlowControl(unsigned options, std::uint16_t, std::uint16_t, char xonChar, char xoffChar)
{
    const bool configured = configure([&](termios2& line) {
        line.c_cflag = (options & kFlowCtsRts) != 0 ? (line.c_cflag | CRTSCTS) : (line.c_cflag & ~CRTSCTS);
        line.c_iflag =
            (options & kFlowXonXoff) != 0 ? (line.c_iflag | IXON | IXOFF) : (line.c_iflag & ~(IXON | IXOFF));
        line.c_cc[VSTART] = static_cast<cc_t>(xonChar);
        line.c_cc[VSTOP] = static_cast<cc_t>(xoffChar);
        return true;
    });
    // The line settings are already in force here, so a failure in setModemLines() returns false
    // without undoing them.
    return configured && setModemLines(options);
}

bool SerialPort::setNoFlowControlLinesRaised()
{
    const bool configured = configure([](termios2& line) {
        line.c_cflag &= ~CRTSCTS;
        line.c_iflag &= ~(IXON | IXOFF | IXANY);
        return true;
    });
    if (!configured)
        return false;
    const int lines = TIOCM_DTR | TIOCM_RTS;
    // A device without modem lines (a pseudo-terminal) refuses the request: nothing to set.
    if (::ioctl(descriptor_, TIOCMBIS, &lines) != 0 && errno != ENOTTY && errno != EINVAL)
        return fail(errno);
    return true;
}

// Opening a tty raises DTR and RTS. A line whose handshake is off is held low; with the CTS/RTS
// handshake the driver drives RTS itself.
bool SerialPort::setModemLines(unsigned options)
{
    // With options 0 both DTR and RTS go into lowered and raised stays 0; with options 3 only DTR
    // is raised and RTS is left to the driver. The loop below skips an empty mask.
    int lowered = (options & kFlowDsrDtr) != 0 ? 0 : TIOCM_DTR;
    int raised = (options & kFlowDsrDtr) != 0 ? TIOCM_DTR : 0;
    if ((options & kFlowCtsRts) == 0)
        lowered |= TIOCM_RTS;
    for (const auto& [request, lines] : {std::pair{TIOCMBIC, lowered}, std::pair{TIOCMBIS, raised}}) {
        // A device without modem lines (a pseudo-terminal) refuses the request: nothing to set.
        if (lines != 0 && ::ioctl(descriptor_, request, &lines) != 0 && errno != ENOTTY && errno != EINVAL)
            return fail(errno);
    }
    return true;
}

bool SerialPort::setBaudRate(std::uint32_t bitsPerSecond)
{
    return configure([&](termios2& line) {
        if (bitsPerSecond == 0) // rate 0 would hang the line up
            return false;
        line.c_cflag = (line.c_cflag & ~CBAUD) | BOTHER;
        line.c_cflag &= ~(CBAUD << IBSHIFT); // input at the output rate
        line.c_ispeed = bitsPerSecond;
        line.c_ospeed = bitsPerSecond;
        return true;
    });
}

bool SerialPort::setLineFormat(int parity, int byteSize, int stopBits)
{
    // Both tables are indexed straight from the arguments, so the range check in the lambda must
    // come before the lookup. Parity 2 with 7 data bits and stop bits 0 gives PARENB | CS7.
    static constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    static constexpr tcflag_t parities[] = {0, PARENB | PARODD, PARENB, PARENB | PARODD | CMSPAR,
                                            PARENB | CMSPAR};
    return configure([&](termios2& line) {
        if (parity < 0 || parity > 4 || byteSize < 5 || byteSize > 8 || stopBits < 0 || stopBits > 2)
            return false;
        line.c_iflag |= INPCK;
        // The old format bits are cleared first because CSIZE is a two-bit field: OR-ing CS7 onto
        // CS8 would leave CS8.
        line.c_cflag &= ~(PARENB | PARODD | CMSPAR | CSIZE | CSTOPB);
        line.c_cflag |= parities[parity] | sizes[byteSize - 5] | (stopBits != 0 ? CSTOPB : 0);
        return true;
    });
}

bool SerialPort::setReadTimeouts(std::uint32_t intervalMs, std::uint32_t totalMultiplierMs,
                                 std::uint32_t totalConstantMs)
{
    if (!isOpen())
        return false;
    lastError_ = 0;
    readInterval_ = intervalMs;
    readMultiplier_ = totalMultiplierMs;
    readConstant_ = totalConstantMs;
    return true;
}

bool SerialPort::setWriteTimeouts(std::uint32_t totalMultiplierMs, std::uint32_t totalConstantMs)
{
    if (!isOpen())
        return false;
    lastError_ = 0;
    writeMultiplier_ = totalMultiplierMs;
    writeConstant_ = totalConstantMs;
    return true;
}

bool SerialPort::purge(unsigned flags)
{
    if (!isOpen())
        return false;
    lastError_ = 0;
    const bool input = (flags & kPurgeRxClear) != 0;
    const bool output = (flags & kPurgeTxClear) != 0;
    if (!input && !output)
        return true;
    const int queues = input && output ? TCIOFLUSH : (input ? TCIFLUSH : TCOFLUSH);
    return ::ioctl(descriptor_, TCFLSH, queues) == 0 || fail(errno);
}

std::size_t SerialPort::bytesWaiting() const
{
    int waiting = 0;
    return ::ioctl(descriptor_, FIONREAD, &waiting) == 0 && waiting > 0 ? static_cast<std::size_t>(waiting)
                                                                        : 0;
}

// Also returns true on a hang-up or device error, which poll reports unasked; the caller's next
// read or write then finds out which. A failing poll returns false just like a time-out.
bool SerialPort::waitReady(short events, Clock::time_point deadline)
{
    pollfd watched{descriptor_, events, 0};
    for (;;) {
        int timeoutMs = -1;
        if (deadline != Clock::time_point::max()) {
            // Rounded up, since 0.4 ms cut to 0 would end the wait early. The time left is worked
            // out anew after a signal or when the cap of 1 << 30 ms runs out.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            timeoutMs = static_cast<int>(std::min<long long>(left, 1 << 30));
        }
        const int ready = ::poll(&watched, 1, timeoutMs);
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

std::size_t SerialPort::read(char* buffer, std::size_t size, bool wait)
{
    if (!isOpen())
        return 0;
    const bool takeWhatArrived = readInterval_ == kNoWait && readMultiplier_ == 0 && readConstant_ == 0;
    const std::size_t request = wait && !takeWhatArrived ? size : std::min(size, bytesWaiting());
    if (request == 0)
        return 0;
    const Clock::time_point start = Clock::now();
    // Fixed once for the whole call: multiplier 10, constant 100 and 20 requested bytes give 300
    // ms. The product is taken in 64 bits so that large values do not wrap at 32.
    const Clock::time_point totalDeadline =
        readMultiplier_ == 0 && readConstant_ == 0
            ? Clock::time_point::max()
            : start + std::chrono::milliseconds(std::uint64_t{readMultiplier_} * request + readConstant_);
    const bool intervalApplies = readInterval_ != 0 && readInterval_ != kNoWait;
    Clock::time_point lastByte = start;
    std::size_t received = 0;
    while (received < request) {
        const ssize_t count = ::read(descriptor_, buffer + received, request - received);
        if (count > 0) {
            received += static_cast<std::size_t>(count);
            lastByte = Clock::now();
            continue;
        }
        if (count == 0) // the other end hung up
            break;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN) {
            fail(errno);
            break;
        }
        // The interval limit starts only after the first byte; until then just the total applies.
        // With interval 50 and no total, a request for 10 bytes that gets 4 and then silence
        // returns 4 about 50 ms after the last one.
        Clock::time_point deadline = totalDeadline;
        if (received > 0 && intervalApplies)
            deadline = std::min(deadline, lastByte + std::chrono::milliseconds(readInterval_));
        if (!waitReady(POLLIN, deadline))
            break;
    }
    return received;
}

std::size_t SerialPort::write(const char* data, std::size_t size)
{
    if (!isOpen())
        return 0;
    // Multiplier 2, constant 500 and 100 bytes give 700 ms for the whole call, not for each chunk.
    // Both values 0 wait without limit.
    const Clock::time_point deadline =
        writeMultiplier_ == 0 && writeConstant_ == 0
            ? Clock::time_point::max()
            : Clock::now() +
                  std::chrono::milliseconds(std::uint64_t{writeMultiplier_} * size + writeConstant_);
    std::size_t written = 0;
    while (written < size) {
        const ssize_t count = ::write(descriptor_, data + written, size - written);
        if (count > 0) {
            written += static_cast<std::size_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno != EAGAIN) {
            fail(errno);
            break;
        }
        if (!waitReady(POLLOUT, deadline)) {
            lastError_ = kErrorIoPending; // the line took no more within the time-out
            break;
        }
    }
    return written;
}
