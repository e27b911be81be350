#pragma once

#include <cstdint>
#include <cstdio>

// Shows progress on the console: a "." per 1000 lines read and a line break after every
// 10000 lines.
class ProgressDisplay {
  public:
    explicit ProgressDisplay(std::FILE* console);

    void countLine();
    std::uint64_t lineCount() const { return lines; }

  private:
    std::FILE* console;
    std::uint64_t lines = 0;
};
