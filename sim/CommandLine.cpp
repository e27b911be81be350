/*
 * Turns received bytes into echo and command replies. Characters gather in line_, which lasts
 * between calls, so a command may arrive in pieces; a carriage return hands it to the derived
 * class's execute. The echo is flushed before the command's replies are added, which keeps them in
 * the order a terminal expects.
 */
#include "sim/CommandLine.h"

#include "sim/AtReplies.h"

#include <algorithm>
#include <cstddef>

size_t CommandLine::receive(std::string_view bytes, std::vector<Reply>& replies)
{
    std::string echoed;
    auto flushEcho = [&] {
        if (!echoed.empty()) {
            replies.push_back({std::move(echoed)});
            // A moved-from string has no specified content, so it is emptied before more echo is
            // added.
            echoed.clear();
        }
    };
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char byte = bytes[i];
        if (echo_) {
            echoed += byte;
        }
        if (byte == '\r') {
            flushEcho();
            std::string command;
            command.swap(line_);
            const bool tooLong = overlong_;
            overlong_ = false;
            // An index is kept because adding replies may reallocate the vector and invalidate an
            // iterator.
            const size_t before = replies.size();
            if (tooLong) {
                replies.push_back({AtReplies::error});
            } else {
                execute(std::move(command), replies);
            }
            const auto added = replies.begin() + static_cast<std::ptrdiff_t>(before);
            // Checked before the empty replies are erased, since one without bytes can still begin
            // a silence.
            const bool silenceBegins =
                std::any_of(added, replies.end(), [](const Reply& reply) { return reply.silenceMs > 0; });
            replies.erase(
                std::remove_if(added, replies.end(), [](const Reply& reply) { return reply.bytes.empty(); }),
                replies.end());
            if (silenceBegins) {
                return i + 1;
            }
        } else if (byte == '\b') {
            if (!line_.empty()) {
                line_.pop_back();
            }
        } else if (byte != '\n') {
            if (line_.size() < kMaxLine) {
                line_ += byte;
            } else {
                // The 257th character sets the flag; later backspaces shorten the line but do not
                // clear it, so the command still answers ERROR.
                overlong_ = true;
            }
        }
    }
    flushEcho();
    return bytes.size();
}

void CommandLine::dropPartialLine()
{
    line_.clear();
    overlong_ = false;
}

void CommandLine::reset()
{
    echo_ = true;
    dropPartialLine();
}
