/*
 * Turns the command line into either a route file or a simulator run, with exit status 2 for bad
 * options, 1 for a failed route write and otherwise 0 or the simulator's own result.
 */
#include "sim/HandsetSimulator.h"
#include "sim/NmeaRoute.h"
#include "sim/SimulatorOptions.h"
#include "version/Version.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    SimulatorOptions options;
    std::string error;
    switch (parseSimulatorOptions(argc, argv, options, &error)) {
    case OptionParse::Help: std::fputs(simulatorUsage(argv[0]).c_str(), stdout); return 0;
    case OptionParse::Version: std::puts("kvt-handset-sim " KVT_VERSION); return 0;
    case OptionParse::Error: std::fprintf(stderr, "%s: %s (see --help)\n", argv[0], error.c_str()); return 2;
    case OptionParse::Run: break;
    }
    // A route path wins over simulation, so no simulator is built then.
    if (!options.nmeaPath.empty()) {
        if (!NmeaRoute::write(options, options.nmeaPath, &error)) {
            std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
            return 1;
        }
        return 0;
    }
    HandsetSimulator simulator(options);
    return simulator.run();
}
