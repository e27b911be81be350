#pragma once

#include <optional>
#include <string>

// "--replay RECORDING" (or "--replay=RECORDING") makes this run of KVT replay the recording,
// as "BackendModel" Replay with that "ReplayFile" would, without changing KVT.ini. An argument
// "--" ends the search.
struct ReplayOption {
    std::optional<std::string> recording;
    std::string error; // set when the option is given without a file
};

ReplayOption findReplayOption(int argc, const char* const* argv);
