#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Follows the position items of a recording in delivery order and tells where the handset
// was at a moment, and which fixes make up its track.
//
// The position of a moment is the last gps.lat and gps.lon delivered at or before it while
// gps.fix was "2D" or "3D", as long as the older of the two is at most kMaxAgeUs old and no
// "no fix" came after it; a blank (or unreadable) coordinate delivered under a fix leaves no
// position until the next one. The altitude goes with it under the same rule, on its own.
//
// A source delivers each report of its receiver as a run of position items. A report ends when
// one of its items (fix, lat, lon, alt, time) comes a second time, when "no fix" comes, or at
// finish(); a report in which both coordinates came under a fix, and that gave a position when
// the second came, is a fix of the track. Its moment is that of the second coordinate; its
// altitude and time are those its report delivered, before or after the coordinates, so the
// order in which a source sends the items of a report does not matter.
//
// Threads: one object per thread.
class PositionTracker {
  public:
    static constexpr std::int64_t kMaxAgeUs = 2000000;

    enum class Role { None, Fix, Latitude, Longitude, Altitude, Time };
    struct Position {
        double latitude = 0;
        double longitude = 0;
        std::optional<double> altitude;
    };
    struct TrackFix {
        std::int64_t timeUs = 0;
        Position position;
        std::string time; // gps.time as delivered; empty when its report had none
    };
    // What one delivery did to the track.
    struct Step {
        std::optional<TrackFix> ended; // the fix whose report this delivery ended
        bool completed = false;        // this delivery made its report a fix (the one ended later)
    };

    // The role of an item in the position reports; None for any other item.
    static Role roleOf(std::string_view itemId, int index);

    Step deliver(Role role, std::int64_t timeUs, std::string_view value);
    // Ends the report under way: the fix it makes, if it makes one.
    std::optional<TrackFix> finish();
    // The position at timeUs, after the deliveries so far (timeUs not before the last of them).
    std::optional<Position> positionAt(std::int64_t timeUs) const;

  private:
    struct Reading {
        double value = 0;
        std::int64_t timeUs = 0;
        bool known = false;
    };
    static unsigned bitOf(Role role) { return 1u << static_cast<unsigned>(role); }
    std::optional<TrackFix> endReport();
    void takeCoordinate(Reading& reading, Role role, std::int64_t timeUs, std::string_view value);

    bool fixed_ = false;
    Reading latitude_;
    Reading longitude_;
    Reading altitude_;

    unsigned reportRoles_ = 0;       // the roles the report under way has delivered
    unsigned reportCoordinates_ = 0; // the coordinates it delivered under a fix
    std::optional<TrackFix> reportFix_;
    std::optional<double> reportAltitude_;
    std::string reportTime_;
};
