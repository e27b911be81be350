#pragma once

#include "platform/MessagePresenter.h"

#include <cstdio>
#include <string>

// Answers every message box OK and echoes it on standard error, for test programs that a test
// starts as a child process: under the offscreen platform nothing outside the process could
// answer a real box, and the test reads the boxes from the child's output.
class EchoingOkPresenter : public MessagePresenter {
  public:
    int present(const std::string& text, unsigned type) override
    {
        std::fprintf(stderr, "MESSAGE BOX [%u]: %s\n", type, text.c_str());
        std::fflush(stderr);
        return ANSWER_OK;
    }
};
