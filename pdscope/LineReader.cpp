#include "pdscope/LineReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <utility>

LineReader::LineReader(int fd, std::size_t capacity)
    : LineReader([fd](char* data, std::size_t size) { return ::read(fd, data, size); }, capacity)
{
}

// Two bytes at least: a piece may keep back one CR, and must still hand out something.
LineReader::LineReader(Source source, std::size_t capacity)
    : source(std::move(source)), buffer(std::max<std::size_t>(capacity, 2))
{
}

bool LineReader::next(std::string_view& piece, bool& lineEnds)
{
    for (;;) {
        const char* start = buffer.data() + begin;
        const std::size_t available = end - begin;
        const void* lineFeed = std::memchr(start + scanned, '\n', available - scanned);
        if (lineFeed != nullptr) {
            const auto length = static_cast<std::size_t>(static_cast<const char*>(lineFeed) - start);
            const bool crBeforeLf = length > 0 && start[length - 1] == '\r';
            piece = take(crBeforeLf ? length - 1 : length, length + 1);
            lineEnds = true;
            lineFeedSeen = true;
            return true;
        }
        scanned = available;
        if (readFailed)
            return false;
        if (endOfInput) {
            if (available == 0 && !lineOpen)
                return false;
            piece = take(available, available);
            lineEnds = true;
            lineFeedSeen = false;
            return true;
        }
        if (begin == 0 && available == buffer.size()) {
            // A CR at the very end may belong to a CR LF; it waits for the next piece.
            const std::size_t length = start[available - 1] == '\r' ? available - 1 : available;
            piece = take(length, length);
            lineEnds = false;
            lineOpen = true;
            return true;
        }
        fill();
    }
}

std::string_view LineReader::take(std::size_t length, std::size_t consumed)
{
    std::string_view piece(buffer.data() + begin, length);
    begin += consumed;
    scanned = 0;
    lineOpen = false;
    return piece;
}

// Moves what is left to the front of the buffer and reads more behind it.
void LineReader::fill()
{
    if (begin > 0) {
        std::memmove(buffer.data(), buffer.data() + begin, end - begin);
        end -= begin;
        begin = 0;
    }
    for (;;) {
        const ssize_t count = source(buffer.data() + end, buffer.size() - end);
        if (count > 0) {
            end += static_cast<std::size_t>(count);
            return;
        }
        if (count == 0) {
            endOfInput = true;
            return;
        }
        if (errno != EINTR) {
            readFailed = true;
            return;
        }
    }
}
