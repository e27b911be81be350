/*
 * Opens a serial line, writes command text to it and waits for its bytes, with poll watching the
 * line and a stop signal side by side. An object comes only from open, which hands it out once
 * every setup step has succeeded; send and receive then work on the one SerialPort it owns. No
 * bytes are held between calls: receive appends them raw to the caller's string, and cutting them
 * into lines is left to the caller.
 */
#include "modem/ModemPort.h"

#include "platform/SerialPort.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace {

constexpr int kParityNone = 0;
constexpr int kDataBits = 8;
constexpr int kOneStopBit = 0;
constexpr int kWriteTimeoutMs = 1000;

int millisecondsUntil(StopSignal::Clock::time_point deadline)
{
    // Rounded up, so that 0.3 ms left becomes a wait of 1 ms and not a run of polls with timeout
    // 0.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - StopSignal::Clock::now()).count();
    // A deadline already past gives 0, with which poll looks once and returns; a negative timeout
    // would make it wait without end.
    return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

} // namespace

ModemPort::ModemPort(std::unique_ptr<SerialPort> port) : port_(std::move(port)) {}

ModemPort::~ModemPort() = default;

ModemPort::Opened ModemPort::open(const std::string& portName, int baudRate)
{
    auto port = std::make_unique<SerialPort>(portName);
    // The chain stops at the first step that fails, so no later step runs before its error is read
    // below.
    const bool ready = port->isOpen() && port->setNoFlowControlLinesRaised() &&
                       port->setBaudRate(static_cast<std::uint32_t>(baudRate)) &&
                       port->setLineFormat(kParityNone, kDataBits, kOneStopBit) &&
                       port->setWriteTimeouts(0, kWriteTimeoutMs) &&
                       port->purge(SerialPort::kPurgeRxClear | SerialPort::kPurgeTxClear);
    if (ready)
        return Opened{std::unique_ptr<ModemPort>(new ModemPort(std::move(port))), OpenProblem::None, {}};
    Opened failed;
    failed.problemText = SerialPort::errorText(port->lastError());
    if (port->heldElsewhere())
        failed.problem = OpenProblem::Held;
    else if (port->lastError() == SerialPort::kErrorAccessDenied)
        failed.problem = OpenProblem::NoPermission;
    else
        failed.problem = OpenProblem::Other;
    return failed;
}

bool ModemPort::send(std::string_view text, const StopSignal& stop)
{
    if (stop.raised())
        return false;
    // A partial write counts as failure, since the module would hold only part of the command.
    return port_->write(text.data(), text.size()) == text.size();
}

ModemPort::Received ModemPort::receive(std::string& bytes, Clock::time_point deadline, const StopSignal& stop)
{
    std::array<pollfd, 2> watched{pollfd{port_->nativeHandle(), POLLIN, 0}, pollfd{stop.handle(), POLLIN, 0}};
    for (;;) {
        if (stop.raised())
            return Received::Stopped;
        watched[0].revents = 0;
        // The deadline is absolute, so a retry after EINTR or EAGAIN waits only for the time still
        // left.
        const int ready = ::poll(watched.data(), watched.size(), millisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return Received::Lost;
        // Checked before the result of poll, so a stop wins over data that came with it; those
        // bytes stay unread.
        if (stop.raised())
            return Received::Stopped;
        if (ready == 0)
            return Received::TimedOut;
        // Tested before the hang-up flags, because poll can report both at once and the last bytes
        // would otherwise be lost.
        if ((watched[0].revents & POLLIN) != 0) {
            std::array<char, 4096> buffer;
            const ssize_t count = ::read(port_->nativeHandle(), buffer.data(), buffer.size());
            if (count > 0) {
                bytes.append(buffer.data(), static_cast<std::size_t>(count));
                return Received::Data;
            }
            if (count < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            return Received::Lost; // 0: hung up; an error: the device went away
        }
        if ((watched[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
            return Received::Lost;
    }
}
