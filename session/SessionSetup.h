#pragma once

#include <string>

// What the application knows about the session a recording is made of. Whoever starts a
// recording gives it; the recorder adds the start time, the program version and the text of
// the GUI definition file.
struct SessionSetup {
    std::string backend;           // "BackendModel" as the settings give it
    std::string interface;         // "KVT_INTERFACE" as the handset backend reads it, else empty
    std::string port;              // the serial port the handset backend opens, else empty
    std::string guiDefinitionFile; // as the settings give it
};
