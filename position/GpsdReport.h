#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The fields of a gpsd TPV report (time-position-velocity) that the position items use.
// A field gpsd left out, or sent as anything but a plain number (a text, null, an object, a
// number beyond GpsdReport::kMaxMagnitude), is empty.
struct GpsdTpv {
    // NMEA mode: 0 unknown, 1 no fix, 2 two-dimensional, 3 three-dimensional. A missing or
    // invalid mode counts as 0, which gpsd itself sends when it knows nothing.
    int mode = 0;
    std::optional<double> latitude;        // degrees, north positive
    std::optional<double> longitude;       // degrees, east positive
    std::optional<double> altitudeMsl;     // metres above mean sea level ("altMSL")
    std::optional<double> altitude;        // metres, the older field ("alt")
    std::optional<double> speed;           // metres per second over ground
    std::optional<double> track;           // degrees from true north
    std::optional<double> horizontalError; // metres, estimated ("eph")
    std::optional<std::string> time;       // ISO 8601 UTC as gpsd writes it

    bool operator==(const GpsdTpv&) const = default;
};

// The fields of a gpsd SKY report: the satellites used in the solution, from "uSat" or, where
// that is missing, counted from the "used" flags of the "satellites" array. Empty when the
// report holds neither.
struct GpsdSky {
    std::optional<int> satellitesUsed;

    bool operator==(const GpsdSky&) const = default;
};

// What one line from gpsd turned out to be.
struct GpsdReport {
    enum class Kind {
        Tpv,        // tpv holds the fields
        Sky,        // sky holds the fields
        Other,      // a well-formed object of another class (VERSION, DEVICES, WATCH, ...)
        NotAReport, // reason says why: for the Debug Log, never for the user's pages
    };

    // gpsd never sends a line this long; the reader refuses it unread.
    static constexpr std::size_t kMaxLineLength = 64 * 1024;
    // No receiver measures anything this large in these units; a number beyond it is taken
    // for corruption and the field counts as missing.
    static constexpr double kMaxMagnitude = 1e9;

    Kind kind = Kind::NotAReport;
    std::string className; // the "class" member, for Tpv, Sky and Other
    GpsdTpv tpv;
    GpsdSky sky;
    std::string reason;

    // Reads one line (without its line end; a trailing "\r" is allowed). Pure; any thread.
    static GpsdReport read(std::string_view line);
};
