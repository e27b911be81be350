#pragma once

#include <cstdint>
#include <string>

// The one row of facts about a recorded session.
struct SessionFacts {
    std::string startWallTime; // local time, ISO 8601 with the UTC offset
    std::int64_t startUnixUs = 0;
    std::string kvtVersion;
    std::string backend;   // "BackendModel" as the settings give it
    std::string interface; // "KVT_INTERFACE" of the environment file, empty without one
    std::string port;      // the handset's serial port, empty when none is used
    std::string guiDefinitionFile;
    std::string guiDefinitionText;
};
