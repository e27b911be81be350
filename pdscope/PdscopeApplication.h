#pragma once

#include "pdscope/ConsoleInput.h"

#include <cstdio>
#include <string>

// The pdscope program: takes the trace file name from the command line or asks for it,
// writes the decoded copy beside the input, reports on the console and waits for a key.
class PdscopeApplication {
  public:
    PdscopeApplication(int consoleInput, std::FILE* console);

    // Runs the whole program; the process exit code.
    int run(int argc, char** argv);

  private:
    void printBanner();
    std::string askFileName();
    void decodeFile(const std::string& inputName);

    ConsoleInput input;
    std::FILE* console;
};
