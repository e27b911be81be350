#pragma once

#include "channel/FatalOutcome.h"
#include "modem/ModemDialect.h"

#include <optional>
#include <string>
#include <vector>

// How KVT reaches a module over AT: the [MODEM] section of KVT_Env.ini and the [KVT] entries
// that apply to it. A comment after a value ("PORT=/dev/ttyUSB2   ; the AT port") is not part
// of the value.
struct ModemSettings {
    static constexpr int kDefaultBaudRate = 115200;
    static constexpr int kDefaultPollIntervalMs = 1000;

    std::string port; // as written: "COMn" or a device path
    int baudRate = kDefaultBaudRate;
    std::optional<ModemDialect> dialect; // none: AUTO, told by the maker's name
    int pollIntervalMs = kDefaultPollIntervalMs;
    bool logCommands = false;
    // What the file held that could not be used, each a Debug Log line ("DIALECT=... is not
    // one of AUTO, GENERIC, QUECTEL, SIMCOM; AUTO is used").
    std::vector<std::string> warnings;

    // Reads the settings from the environment file at path. A missing or empty PORT is fatal,
    // with the same message as any other missing entry of that file.
    static OrFatal<ModemSettings> read(const std::string& path);
    // The PORT of the environment file at path as written (empty when missing); reads nothing
    // else and writes nothing.
    static std::string configuredPort(const std::string& path);
};
