#pragma once

#include "sim/Reply.h"

#include <chrono>
#include <deque>
#include <string>

// Turns replies into timed pieces: whole, in fragments, byte by byte, or spread over several
// reads of the peer; a reply that hangs up ends in a hang-up mark. Replies keep their order: a
// new one starts after the last piece already queued.
class ReplyScheduler {
  public:
    using Clock = std::chrono::steady_clock;

    struct Piece {
        Clock::time_point due;
        std::string bytes;
        bool hangUp = false; // close the line once this piece has gone out
    };

    struct Shaping {
        int fragments = 1;
        int fragmentGapMs = 20;
        int slowByteMs = 0;
        int readGapMs = 300;
    };

    explicit ReplyScheduler(Shaping shaping) : shaping_(shaping) {}

    void schedule(const Reply& reply, Clock::time_point now);
    // Milliseconds until the next piece is due (0 when it is), -1 when nothing is queued.
    int msUntilDue(Clock::time_point now) const;
    // The first piece when it is due, else null. Send its bytes, then call sent().
    Piece* due(Clock::time_point now);
    // count bytes of the first piece went out; the piece is gone once all of it did.
    void sent(size_t count);
    void clear();

  private:
    void queueRead(std::string bytes, Clock::time_point at);
    void queue(std::string bytes, Clock::time_point at);

    Shaping shaping_;
    std::deque<Piece> pieces_;
    Clock::time_point tail_{};
};
