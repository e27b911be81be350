/*
 * Runs a TCP connection on a non-blocking socket, so that waits for the peer go through poll()
 * together with stop_. connect() tries the looked-up addresses in turn through connectTo(), which
 * keeps socket_ open only on success; writeAll() and readSome() then work on it. Both try the
 * system call first and go to waitFor() only when it would block. Results come back as an Outcome,
 * whose status tells stop, close and failure apart.
 */
#include "platform/TcpStream.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

TcpStream::Outcome failure(std::string text)
{
    return {TcpStream::Status::Failed, std::move(text)};
}

TcpStream::Outcome failureOf(const char* what, int error)
{
    return failure(std::string(what) + ": " + std::strerror(error));
}

// Kept at 0 or above, because poll() takes a negative time-out as no limit: a deadline already
// past gives 0, a single check.
int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

struct AddressListDeleter {
    void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

} // namespace

TcpStream::~TcpStream()
{
    close();
}

void TcpStream::close()
{
    if (socket_ >= 0)
        ::close(socket_);
    socket_ = -1;
}

TcpStream::Outcome TcpStream::connect(const std::string& host, const std::string& port,
                                      std::chrono::milliseconds timeLimit)
{
    close();
    // One deadline covers the lookup and all addresses: with 5 s allowed and 3 s gone after the
    // first address, the second gets 2 s.
    const Clock::time_point deadline = Clock::now() + timeLimit;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const int lookup = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (lookup != 0)
        return failure(std::string("cannot find ") + host + ": " + ::gai_strerror(lookup));
    const std::unique_ptr<addrinfo, AddressListDeleter> addresses(found);
    // Returned as it is when the list is empty; otherwise the outcome of the last address tried
    // replaces it.
    Outcome last = failure("no address for " + host);
    for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
        if (stop_.raised())
            return {Status::Stopped, {}};
        last = connectTo(address->ai_addr, address->ai_addrlen, address->ai_family, deadline);
        if (last.status == Status::Done || last.status == Status::Stopped)
            return last;
    }
    return last;
}

TcpStream::Outcome TcpStream::connectTo(const void* address, unsigned addressLength, int family,
                                        Clock::time_point deadline)
{
    socket_ = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket_ < 0)
        return failureOf("socket", errno);
    if (::connect(socket_, static_cast<const sockaddr*>(address), addressLength) == 0)
        return {Status::Done, {}};
    if (errno != EINPROGRESS) {
        // Saved first, since close() may change errno.
        const int error = errno;
        close();
        return failureOf("connect", error);
    }
    Outcome ready = waitFor(POLLOUT, millisecondsUntil(deadline));
    if (!ready.ok()) {
        close();
        return ready.status == Status::TimedOut ? failure("connect: timed out") : ready;
    }
    // Writable means only that the attempt has ended; SO_ERROR tells whether it succeeded.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    if (error != 0) {
        close();
        return failureOf("connect", error);
    }
    return {Status::Done, {}};
}

// A stop wins over readiness, even when both come at once. Done also covers an error or hang-up on
// the socket, which the caller's next system call reports; timeoutMs -1 waits without limit.
TcpStream::Outcome TcpStream::waitFor(short events, int timeoutMs)
{
    pollfd watched[2] = {{socket_, events, 0}, {stop_.handle(), POLLIN, 0}};
    for (;;) {
        if (stop_.raised())
            return {Status::Stopped, {}};
        const int ready = ::poll(watched, 2, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return failureOf("poll", errno);
        if (stop_.raised() || (watched[1].revents & POLLIN) != 0)
            return {Status::Stopped, {}};
        if (ready == 0)
            return {Status::TimedOut, {}};
        return {Status::Done, {}};
    }
}

TcpStream::Outcome TcpStream::writeAll(std::string_view bytes)
{
    if (socket_ < 0)
        return failure("not connected");
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE failure instead of a
        // SIGPIPE, which by default ends the program. After a stop or failure, part of the bytes
        // may already be sent.
        const ssize_t written = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const Outcome ready = waitFor(POLLOUT, -1);
            if (!ready.ok())
                return ready;
            continue;
        }
        return failureOf("send", errno);
    }
    return {Status::Done, {}};
}

// Appends to into, which is grown up front and cut back on each way out: 10 bytes held, maxBytes
// 4096 and 100 received leave 110. maxBytes must be above 0, since a recv of 0 is taken as the
// peer's close.
TcpStream::Outcome TcpStream::readSome(std::string& into, std::size_t maxBytes)
{
    if (socket_ < 0)
        return failure("not connected");
    const std::size_t had = into.size();
    into.resize(had + maxBytes);
    for (;;) {
        const ssize_t got = ::recv(socket_, into.data() + had, maxBytes, 0);
        if (got > 0) {
            into.resize(had + static_cast<std::size_t>(got));
            return {Status::Done, {}};
        }
        if (got == 0) {
            into.resize(had);
            return {Status::Closed, {}};
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            const int error = errno;
            into.resize(had);
            return failureOf("recv", error);
        }
        const Outcome ready = waitFor(POLLIN, -1);
        if (!ready.ok()) {
            into.resize(had);
            return ready;
        }
    }
}
