#pragma once

#include <string>

// What the test-interface connection takes from the environment file, and the bounds of the
// control's waits (the program keeps the defaults; tests pass short ones instead of sitting
// them out).
struct PcoConnectionSettings {
    std::string pcoDir;          // programs' folder, as written (may end in a separator)
    std::string comPortNumber;   // the handset port's number, without "COM"
    std::string comPortBaudRate; // its rate, decimal text
    bool logTraces = false;      // every received trace text also goes to the History log

    int ackTimeoutMs = 10000;        // a command's acknowledgement, and the server's to PCO_EXIT
    int programStartBoundMs = 20000; // a started server or bridge showing up before the user is told
    int ownQueueBoundMs = 5000;      // the control task creating its queue
    int bridgeSettleMs = 3500;       // after the bridge showed up, before the server is started
};
