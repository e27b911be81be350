#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <sys/types.h>
#include <vector>

// Reads text lines in pieces. A line ends at LF; a CR right before the LF belongs to the line
// end. The last line needs no LF. A line that fits the buffer comes as one piece; a longer
// one comes in several, so memory stays at the buffer size whatever the lines are.
class LineReader {
  public:
    // Reads up to size bytes into data like read(2): the count, 0 at the end, -1 with errno.
    using Source = std::function<ssize_t(char* data, std::size_t size)>;

    explicit LineReader(int fd, std::size_t capacity = 1 << 16);
    explicit LineReader(Source source, std::size_t capacity = 1 << 16);

    // The next piece of the current line, without the line end, valid until the next call;
    // lineEnds is true for the last piece of a line. False at the end of the input or after
    // a read error.
    bool next(std::string_view& piece, bool& lineEnds);
    bool failed() const { return readFailed; }
    // After a piece that ends its line: whether a LF ended it (false for a last line without one).
    bool endedByLineFeed() const { return lineFeedSeen; }

  private:
    void fill();
    std::string_view take(std::size_t length, std::size_t consumed);

    Source source;
    std::vector<char> buffer;
    std::size_t begin = 0;   // first byte not yet handed out
    std::size_t end = 0;     // end of the bytes read so far
    std::size_t scanned = 0; // bytes from begin already known to hold no LF
    bool lineOpen = false;   // a piece of the current line has been handed out
    bool endOfInput = false;
    bool readFailed = false;
    bool lineFeedSeen = false;
};
