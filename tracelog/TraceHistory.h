#pragma once

#include "tracelog/TraceComment.h"

#include <string>

// An item value added to the history: "<full name> = <value>", always drawn in blue.
// The caller passes the item's full name so that the log does not depend on the display.
class TraceHistory : public TraceComment {
  public:
    TraceHistory(const std::string& fullName, const std::string& value);

    // Blue whatever override a creator set.
    COLORREF getColor() const override;
};
