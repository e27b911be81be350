#pragma once

#include "tracelog/TraceEvent.h"

#include <string>

// An error line; the History window's "<" and ">" move between these.
// Drawn dark red for kind 0, green for kind 1 and black for any other kind.
class TraceError : public TraceEvent {
  public:
    TraceError(int index, int kind, std::string text);

    int kind;
    std::string text;

    std::string getText() const override;
    COLORREF defaultColor() const override;
};
