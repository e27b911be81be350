#pragma once

#include "platform/StopSignal.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

// One TCP connection to a server, for a client thread that must never be held up by it: every
// wait (connecting, writing, reading) also watches a stop signal and ends as soon as it is
// raised, and connecting ends after a time limit, so an unreachable host never blocks the
// thread for the kernel's minutes of retries. Name lookup goes through getaddrinfo(), which
// only a name served by DNS can make slow; a numeric address or a name in /etc/hosts answers at
// once.
//
// Threads: one thread uses an object; the stop signal may be raised from any thread.
class TcpStream {
  public:
    enum class Status {
        Done,     // connected, written, or bytes read
        Closed,   // the peer closed the connection (reading)
        Failed,   // error holds the reason
        Stopped,  // the stop signal was raised
        TimedOut, // a wait with a time limit ran out
    };
    struct Outcome {
        Status status = Status::Failed;
        std::string error;

        bool ok() const { return status == Status::Done; }
    };

    explicit TcpStream(const StopSignal& stop) : stop_(stop) {}
    ~TcpStream();
    TcpStream(const TcpStream&) = delete;
    TcpStream& operator=(const TcpStream&) = delete;

    // Tries each address the host name gives in turn, each within what is left of the time
    // limit. Closes any earlier connection first.
    Outcome connect(const std::string& host, const std::string& port, std::chrono::milliseconds timeLimit);
    Outcome writeAll(std::string_view bytes);
    // Waits for bytes and appends what one read gives (at most maxBytes) to `into`.
    Outcome readSome(std::string& into, std::size_t maxBytes);
    void close();
    bool isOpen() const { return socket_ >= 0; }

  private:
    Outcome connectTo(const void* address, unsigned addressLength, int family,
                      std::chrono::steady_clock::time_point deadline);
    // Waits until the socket is ready for `events`, the stop signal is raised or the deadline
    // passes (none: no deadline).
    Outcome waitFor(short events, int timeoutMs);

    const StopSignal& stop_;
    int socket_ = -1;
};
