#pragma once

#include "tracelog/TraceEvent.h"

#include <string>

// A plain log line drawn in green: start-up lines, backend messages.
class TraceComment : public TraceEvent {
  public:
    explicit TraceComment(std::string text);
    TraceComment(int index, std::string text);

    std::string text;

    std::string getText() const override;
    COLORREF defaultColor() const override;
};
