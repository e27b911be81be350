#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the trace server is told: its queue, the protocol it reports, the simulated stack and
// the ways to misbehave. Options come from the environment variable kEnvironmentVariable
// first (KVT starts the server with a fixed command line, and its children inherit the
// environment), then from the command line, so the command line wins.
struct ObrinOptions {
    static constexpr const char* kEnvironmentVariable = "OBRIN_OPTIONS";

    // An answer of PCO_ERROR with this code to every PCO_SEND_PRIM whose text begins with prefix.
    struct PrimitiveFault {
        std::string textPrefix;
        int code = 0;
    };

    std::string settingsFile; // -i: a pco.ini whose [General] ServerName names the queue
    std::string queueName;    // empty: from the settings file, else "PCOS"
    int serverState = 35;
    std::string tablePath;
    int compressEvery = 2;
    std::int64_t announcedVersion = -1; // -1: the table's version, or 0 without a table
    std::uint64_t seed = 1;
    int rounds = 1;
    bool noise = false;
    int longTextLength = 0;
    int flood = 0;     // EM_FLOOD traces per CONFIG AT%EM, for throughput and latency measurements
    int floodRate = 0; // EM_FLOOD traces per second, steadily, from the first CONFIG AT%EM on
    int reloadEveryMs = 0;
    bool verbose = false;
    std::int64_t printTableVersion = 0; // above 0: print a table of the stack's formats and end

    std::vector<PrimitiveFault> primitiveFaults;
    bool refuseConnect = false;
    int corruptEvery = 0;
    int dieAfter = 0;
    bool noQueue = false;
    int startDelayMs = 0;
    int stateDelayMs = 0; // the answer to PCO_CONNECT comes this late; other requests meanwhile do not wait
};

enum class ObrinParse { Run, Help, Error };

// Reads the words into options (later words win); on Error, *error says what was wrong.
ObrinParse parseObrinOptions(const std::vector<std::string>& words, ObrinOptions& options,
                             std::string* error);

// The environment variable's words followed by the command line's (without the program name).
std::vector<std::string> obrinOptionWords(const char* environmentValue, int argc, const char* const* argv);

std::string obrinUsage(const char* program);
