#pragma once

#include "sim/NmeaSentences.h"
#include "sim/SimulatorOptions.h"

#include <string>
#include <vector>

// The simulator's drive as a GPS receiver would report it: one fix a second of driving, from
// the drive model the options choose (the handset's, or with a dialect the module's) and the
// same seed and speed, so the route matches the cells the simulator reports; a module parked
// for a staged cell fault stands still at the origin. The ring road
// lies around a fixed origin in Berlin; the first fix is at a fixed UTC time.
//
// Threads: any; each call builds its own drive.
class NmeaRoute {
  public:
    static constexpr double kOriginLatitude = 52.52;
    static constexpr double kOriginLongitude = 13.405;
    static constexpr double kAltitudeMsl = 34.0;
    static constexpr long long kStartUnixSeconds = 1780308000; // 2026-06-01T10:00:00Z

    static std::vector<NmeaFix> fixes(const SimulatorOptions& options);

    // The fixes as GPRMC and GPGGA sentences, second by second.
    static std::string sentences(const SimulatorOptions& options);

    // Writes the sentences to path; false with *error set when the file cannot be written.
    static bool write(const SimulatorOptions& options, const std::string& path, std::string* error);
};
