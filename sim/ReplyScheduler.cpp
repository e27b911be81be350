#include "sim/ReplyScheduler.h"

#include <algorithm>

namespace {

constexpr size_t kResultCodeLength = 6; // "\r\nOK\r\n" stays whole in the last read
constexpr int kHangUpPauseMs = 250;

} // namespace

void ReplyScheduler::schedule(const Reply& reply, Clock::time_point now)
{
    if (pieces_.empty()) {
        previousSent_ = now;
    }
    std::string bytes = reply.bytes;
    if (reply.hangUpMidway) {
        bytes.resize(bytes.size() / 2);
    }
    const auto reads = static_cast<size_t>(std::max(1, reply.reads));
    const size_t spread = bytes.size() > kResultCodeLength ? bytes.size() - kResultCodeLength : 0;
    size_t start = 0;
    for (size_t read = 1; read <= reads; ++read) {
        const size_t end = read == reads ? bytes.size() : spread * read / reads;
        queueRead(bytes.substr(start, end - start), read > 1 ? shaping_.readGapMs : reply.delayMs);
        start = end;
    }
    if (reply.hangUpMidway || reply.hangUpAfter) {
        // A pause first: closing the master discards what the peer has not read yet.
        pieces_.push_back({kHangUpPauseMs, {}, true});
    }
}

// One read's worth of bytes, cut further into fragments or single bytes.
void ReplyScheduler::queueRead(const std::string& bytes, int gapMs)
{
    if (shaping_.splitAnswers) {
        queueUneven(bytes, gapMs);
        return;
    }
    if (shaping_.slowByteMs > 0) {
        for (size_t i = 0; i < bytes.size(); ++i) {
            queue(bytes.substr(i, 1), std::max(gapMs, shaping_.slowByteMs));
        }
        return;
    }
    const size_t fragments =
        std::min<size_t>(static_cast<size_t>(shaping_.fragments), std::max<size_t>(1, bytes.size()));
    size_t start = 0;
    for (size_t fragment = 1; fragment <= fragments; ++fragment) {
        const size_t end = bytes.size() * fragment / fragments;
        queue(bytes.substr(start, end - start), fragment == 1 ? gapMs : shaping_.fragmentGapMs);
        start = end;
    }
}

void ReplyScheduler::queueUneven(const std::string& bytes, int gapMs)
{
    constexpr size_t kLongestPiece = 9;
    for (size_t start = 0; start < bytes.size();) {
        splitState_ = splitState_ * 1103515245U + 12345U;
        const size_t length = 1 + (splitState_ >> 16) % kLongestPiece;
        queue(bytes.substr(start, length), start == 0 ? gapMs : shaping_.splitGapMs);
        start += length;
    }
}

void ReplyScheduler::queue(std::string bytes, int gapMs)
{
    if (!bytes.empty()) {
        pieces_.push_back({gapMs, std::move(bytes), false});
    }
}

int ReplyScheduler::msUntilDue(Clock::time_point now) const
{
    if (pieces_.empty()) {
        return -1;
    }
    const auto wait = previousSent_ + std::chrono::milliseconds(pieces_.front().gapMs) - now;
    if (wait <= Clock::duration::zero()) {
        return 0;
    }
    // Rounded up, so that the wake-up is never early and never spins.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
}

ReplyScheduler::Piece* ReplyScheduler::due(Clock::time_point now)
{
    return msUntilDue(now) == 0 ? &pieces_.front() : nullptr;
}

void ReplyScheduler::sent(size_t count, Clock::time_point now)
{
    Piece& piece = pieces_.front();
    piece.bytes.erase(0, count);
    piece.gapMs = 0; // the rest of a piece the line could not take goes as soon as it can
    if (piece.bytes.empty()) {
        pieces_.pop_front();
        previousSent_ = now;
    }
}
