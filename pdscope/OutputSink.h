#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// Collects output text and hands it to a writer in large pieces, so that the many small
// appends of a decoded line cost a copy each and no system call.
class OutputSink {
  public:
    // Returns false when the text could not be written completely.
    using Writer = std::function<bool(std::string_view)>;

    // Keeps everything appended in memory; text() shows it.
    OutputSink() = default;
    // Passes the text on to writer whenever at least flushThreshold bytes are waiting.
    OutputSink(Writer writer, std::size_t flushThreshold);

    void append(std::string_view text)
    {
        buffer.append(text);
        if (writer && buffer.size() >= flushThreshold)
            flush();
    }

    // Writes what is waiting; false once any write has failed.
    bool flush();
    bool failed() const { return writeFailed; }
    // Text not yet handed to the writer (all of it for a sink without writer).
    const std::string& text() const { return buffer; }

  private:
    Writer writer;
    std::size_t flushThreshold = 0;
    std::string buffer;
    bool writeFailed = false;
};
