#include "sim/ReplyScheduler.h"

#include <algorithm>

namespace {

constexpr size_t resultCodeLength = 6; // "\r\nOK\r\n" stays whole in the last read

} // namespace

void ReplyScheduler::schedule(const Reply& reply, Clock::time_point now)
{
    Clock::time_point at = std::max(now, tail_);
    std::string bytes = reply.bytes;
    if (reply.hangUpMidway) {
        bytes.resize(bytes.size() / 2);
    }
    const auto reads = static_cast<size_t>(std::max(1, reply.reads));
    const size_t spread = bytes.size() > resultCodeLength ? bytes.size() - resultCodeLength : 0;
    size_t start = 0;
    for (size_t read = 1; read <= reads; ++read) {
        const size_t end = read == reads ? bytes.size() : spread * read / reads;
        if (read > 1) {
            at += std::chrono::milliseconds(shaping_.readGapMs);
        }
        queueRead(bytes.substr(start, end - start), at);
        start = end;
        at = tail_;
    }
    if (reply.hangUpMidway) {
        pieces_.push_back({tail_, {}, true});
    }
}

// One read's worth of bytes, cut further into fragments or single bytes.
void ReplyScheduler::queueRead(std::string bytes, Clock::time_point at)
{
    if (shaping_.slowByteMs > 0) {
        for (size_t i = 0; i < bytes.size(); ++i) {
            queue(bytes.substr(i, 1),
                  at + std::chrono::milliseconds(shaping_.slowByteMs * static_cast<int>(i)));
        }
        if (!bytes.empty()) {
            tail_ += std::chrono::milliseconds(shaping_.slowByteMs); // the next byte keeps the pace
        }
        return;
    }
    const size_t fragments =
        std::min<size_t>(static_cast<size_t>(shaping_.fragments), std::max<size_t>(1, bytes.size()));
    size_t start = 0;
    for (size_t fragment = 1; fragment <= fragments; ++fragment) {
        const size_t end = bytes.size() * fragment / fragments;
        queue(bytes.substr(start, end - start),
              at + std::chrono::milliseconds(shaping_.fragmentGapMs * static_cast<int>(fragment - 1)));
        start = end;
    }
}

void ReplyScheduler::queue(std::string bytes, Clock::time_point at)
{
    tail_ = at;
    if (!bytes.empty()) {
        pieces_.push_back({at, std::move(bytes), false});
    }
}

int ReplyScheduler::msUntilDue(Clock::time_point now) const
{
    if (pieces_.empty()) {
        return -1;
    }
    const auto wait = pieces_.front().due - now;
    if (wait <= Clock::duration::zero()) {
        return 0;
    }
    // Round up so that the wake-up is never early and never spins.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
}

ReplyScheduler::Piece* ReplyScheduler::due(Clock::time_point now)
{
    if (pieces_.empty() || pieces_.front().due > now) {
        return nullptr;
    }
    return &pieces_.front();
}

void ReplyScheduler::sent(size_t count)
{
    Piece& piece = pieces_.front();
    piece.bytes.erase(0, count);
    if (piece.bytes.empty()) {
        pieces_.pop_front();
    }
}

void ReplyScheduler::clear()
{
    pieces_.clear();
    tail_ = {};
}
