#pragma once

#include <string>

// What the test-interface connection takes from the environment file.
struct PcoConnectionSettings {
    std::string pcoDir;          // programs' folder, as written (may end in a separator)
    std::string comPortNumber;   // the handset port's number, without "COM"
    std::string comPortBaudRate; // its rate, decimal text
    bool logTraces = false;      // every received trace text also goes to the History log
};
