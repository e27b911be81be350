#pragma once

#include "tracelog/TraceError.h"

#include <string>

// An error line whose text is the system's description of an errno code; for a code the
// system does not know, a string-table entry of that id marked with 0xAE, or string 61450.
class TraceFormatMessage : public TraceError {
  public:
    TraceFormatMessage(int index, int code);

    static std::string messageText(int code);
};
