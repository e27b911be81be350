#pragma once

#include <string>

// What STR2IND handling needs of the trace viewer that runs it: a status text shown like a
// received trace, and a primitive sent to the stack (used to ask for the table version).
//
// Threads: called on the viewer's data task.
class Str2IndViewer {
  public:
    virtual ~Str2IndViewer() = default;
    virtual void showStatus(const std::string& text) = 0;
    // 0 when the request was sent; the answer is not waited for.
    virtual int postPrimitive(const std::string& entity, const std::string& text) = 0;
};
