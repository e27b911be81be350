#pragma once

#include "position/GpsdReport.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Cuts gpsd's byte stream into lines: bytes go in as they arrive (a line may come in many
// reads, or many lines in one), complete lines come out without their "\n" or "\r\n". Empty
// lines are dropped.
//
// A line longer than kMaxLineLength is discarded whole, from its first byte up to its "\n",
// with one note for the Debug Log; the splitter then holds at most kMaxLineLength bytes of a
// line, so a peer that sends without line ends cannot make it grow. The caller takes the
// lines after each feed, so what waits there is bounded by one read.
//
// Pure: no I/O. Threads: one thread uses an object.
class GpsdLineSplitter {
  public:
    static constexpr std::size_t kMaxLineLength = GpsdReport::kMaxLineLength;

    void feed(std::string_view bytes);

    // The complete lines since the last call, oldest first.
    std::vector<std::string> takeLines();
    // One text per discarded line since the last call.
    std::vector<std::string> takeNotes();

    // Forgets a partial line, e.g. after the connection was opened again.
    void reset();

  private:
    void endLine();
    void keep(std::string_view piece);

    std::string partial_;
    bool discarding_ = false; // inside a line that is too long, until its "\n"
    std::vector<std::string> lines_;
    std::vector<std::string> notes_;
};
