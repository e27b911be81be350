#pragma once

#include "sim/Reply.h"

#include <chrono>
#include <deque>
#include <string>

// Turns replies into timed pieces: whole, in fragments, in uneven short pieces, byte by byte,
// or spread over several reads of the peer; a reply that hangs up ends in a hang-up mark. Each gap counts
// from the moment the previous piece went out, so a late wake-up never shortens the pause a reader sees.
// Replies keep their order.
class ReplyScheduler {
  public:
    using Clock = std::chrono::steady_clock;

    struct Piece {
        int gapMs = 0; // after the previous piece went out
        std::string bytes;
        bool hangUp = false; // close the line once this piece is due
    };

    struct Shaping {
        int fragments = 1;
        int fragmentGapMs = 20;
        int slowByteMs = 0;
        int readGapMs = 300;
        // Every read's bytes go out in short pieces of uneven length (cuts fall anywhere, inside
        // a line end too), splitGapMs apart.
        bool splitAnswers = false;
        int splitGapMs = 2;
    };

    explicit ReplyScheduler(Shaping shaping) : shaping_(shaping) {}

    void schedule(const Reply& reply, Clock::time_point now);
    // Milliseconds until the next piece is due (0 when it is), -1 when nothing is queued.
    int msUntilDue(Clock::time_point now) const;
    // The first piece when it is due, else null. Send its bytes, then call sent().
    Piece* due(Clock::time_point now);
    // count bytes of the first piece went out at now; the piece is gone once all of it did.
    void sent(size_t count, Clock::time_point now);
    void clear() { pieces_.clear(); }

  private:
    void queueRead(const std::string& bytes, int gapMs);
    void queueUneven(const std::string& bytes, int gapMs);
    void queue(std::string bytes, int gapMs);

    Shaping shaping_;
    unsigned splitState_ = 1; // where the uneven cuts of split answers fall, the same every run
    std::deque<Piece> pieces_;
    Clock::time_point previousSent_{}; // when the piece before the first one went out
};
