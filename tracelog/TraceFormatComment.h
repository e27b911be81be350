#pragma once

#include "tracelog/TraceComment.h"

#include <cstddef>

// A green line whose text is a string-table entry used as a printf format for the
// remaining arguments. The text is cut at kMaxTextLength characters.
class TraceFormatComment : public TraceComment {
  public:
    static constexpr std::size_t kMaxTextLength = 2048;

    TraceFormatComment(int index, unsigned formatId, ...);
};
