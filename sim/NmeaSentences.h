#pragma once

#include <string>
#include <string_view>

// One second of a route as a GPS receiver reports it.
struct NmeaFix {
    long long unixSeconds = 0; // UTC
    double latitude = 0;       // degrees, north positive
    double longitude = 0;      // degrees, east positive
    double altitudeMsl = 0;    // metres
    double speedKnots = 0;
    double courseDegrees = 0; // from true north, clockwise
};

// NMEA 0183 sentences of a fix: GPRMC and GPGGA, each "$...*hh\r\n". Numbers are written
// without the locale, so a decimal comma never reaches the output.
// Pure functions; any thread.
class NmeaSentences {
  public:
    static std::string rmc(const NmeaFix& fix);
    static std::string gga(const NmeaFix& fix);

    // The two hexadecimal digits (upper case) of the XOR of every character of body, which is
    // what stands between "$" and "*".
    static std::string checksum(std::string_view body);
};
