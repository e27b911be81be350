#pragma once

#include "position/GpsdReport.h"
#include "position/PositionItem.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

// Turns gpsd's reports into the gps.* items. A TPV report gives gps.fix, gps.lat, gps.lon,
// gps.alt_m, gps.speed_kmh, gps.track_deg, gps.eph_m and gps.time, each exactly once and in
// that order, a field the report lacks as the blank; without a fix (mode 0 or 1) the position
// and motion items are blank whatever the report holds, while gps.time stays as reported.
// A SKY report gives gps.sats_used; a SKY that holds neither "uSat" nor "satellites" says
// nothing about them and gives no item, so the count of the last SKY that did stays.
//
// Numbers are rounded (7 decimals for degrees of latitude and longitude, 1 for the others)
// and then written the shortest way, without trailing zeros and never as "-0": "52.52",
// "12", "-0.5".
//
// Stateless and pure; any thread.
class PositionItemBuilder {
  public:
    static constexpr const char* kFix = "gps.fix";
    static constexpr const char* kLatitude = "gps.lat";
    static constexpr const char* kLongitude = "gps.lon";
    static constexpr const char* kAltitude = "gps.alt_m";
    static constexpr const char* kSpeed = "gps.speed_kmh";
    static constexpr const char* kTrack = "gps.track_deg";
    static constexpr const char* kHorizontalError = "gps.eph_m";
    static constexpr const char* kTime = "gps.time";
    static constexpr const char* kSatellitesUsed = "gps.sats_used";
    static constexpr std::array kAllIds{kFix,   kLatitude,        kLongitude, kAltitude,      kSpeed,
                                        kTrack, kHorizontalError, kTime,      kSatellitesUsed};

    // The items of one report; none for Other and NotAReport.
    static std::vector<PositionItem> itemsOf(const GpsdReport& report);
    static std::vector<PositionItem> tpvItems(const GpsdTpv& tpv);
    static std::vector<PositionItem> skyItems(const GpsdSky& sky);

    // Every gps item blank: the source is lost.
    static std::vector<PositionItem> blankItems();

    // value rounded to decimals places, written the shortest way; the empty text for nothing
    // and for infinities and NaN.
    static std::string formatRounded(std::optional<double> value, int decimals);
};
