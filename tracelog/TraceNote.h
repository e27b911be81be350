#pragma once

#include "tracelog/TraceComment.h"

#include <string>

// A note in magenta: typed by the user, sent by a backend, or a threshold hit (which gives
// it an override colour of its own).
class TraceNote : public TraceComment {
  public:
    TraceNote(int index, std::string text);

    COLORREF defaultColor() const override;
};
