#pragma once

#include "sim/CellFault.h"
#include "sim/ModemDialect.h"

#include <bitset>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// What the handset simulator is told on its command line: the drive, the device link and the
// ways to misbehave.
struct SimulatorOptions {
    std::uint64_t seed = 1;
    int speedKmh = 50;
    std::string symlinkPath;
    bool verbose = false;

    std::bitset<9> errorClasses; // AT%EM classes (1 to 8) that always answer ERROR
    int errorPercent = 0;        // chance that any AT%EM request answers ERROR
    int garbagePercent = 0;      // chance that an AT%EM answer is replaced by line noise
    int fragments = 1;           // pieces per reply, a short gap apart
    int fragmentGapMs = 20;
    int lateEndReads = 1; // AT%EM answers reach their end with this read of the peer
    int readGapMs = 300;  // gap between those pieces, longer than a reader's pause
    int slowByteMs = 0;   // gap between single bytes; 0 sends at once
    int silenceAfter = 0; // the AT%EM answer after which the handset falls silent; 0 never
    int silenceMs = 3000;
    int registrationStatus = 1; // the status that at+creg? reports
    int hangUpAfter =
        0; // the AT%EM answer cut by a hang-up (a module: the poll cycle after which it hangs up); 0 never
    int returnAfterMs = 0; // after a hang-up the new device appears this much later

    // A cellular module instead of the handset, and its ways to misbehave. Commands are kept
    // in the form normalizedModemCommand() gives.
    ModemDialect dialect = ModemDialect::None;
    bool dialectUnknown = false; // --dialect named none of them
    bool urcs = false;           // unsolicited lines between and just before answers
    bool splitAnswers = false;   // answers in many short writes
    std::vector<std::string> errorCommands;
    std::vector<std::pair<std::string, int>> cmeErrorCommands; // command, +CME ERROR code
    std::vector<std::string> timeoutCommands;
    bool simcomTenths = false;      // RSRQ, RSRP and RSSI of +CPSI in tenths
    bool quectelRxlevIndex = false; // GSM levels of +QENG as the 0..63 index, not in dBm
    bool noService = false;         // no cell at all: searching
    // A staged cell fault: the module stays on one cell and the fault shows from the poll cycle
    // after the first cellFaultAfter ones.
    CellFault cellFault = CellFault::None;
    int cellFaultAfter = 3;
    bool cellFaultUnknown = false;  // --cell-fault named none of them
    bool cellFaultRepeated = false; // --cell-fault given more than once
    bool cellFaultAfterGiven = false;

    // Instead of answering on a device: write the drive's route as NMEA sentences to this
    // file, nmeaSeconds seconds of it, and end.
    std::string nmeaPath;
    int nmeaSeconds = 600;
};

enum class OptionParse { Run, Help, Version, Error };

// Reads argv into options; on Error, *error says what was wrong.
OptionParse parseSimulatorOptions(int argc, const char* const* argv, SimulatorOptions& options,
                                  std::string* error);
std::string simulatorUsage(const char* program);
