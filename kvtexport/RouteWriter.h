#pragma once

#include "kvtexport/PositionTracker.h"
#include "kvtexport/RouteText.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One format of a route export. The exporter calls begin(), then point(), trackFix() and
// segment() in the order of time as the walk through the recording finishes each, then end();
// each appends its text to `out`. Times are microseconds since 1970; a colour is "#rrggbb" or
// empty for none.
class RouteWriter {
  public:
    // A delivery of the colour-by item at a moment with a position.
    struct Point {
        std::int64_t unixUs = 0;
        PositionTracker::Position position;
        std::string_view item; // "id", or "id#index" for a vector element
        std::string_view value;
        std::string_view colour;
    };
    // A fix of the track with the colour-by item's value at its moment.
    struct Fix {
        std::int64_t unixUs = 0;
        const PositionTracker::TrackFix* fix = nullptr;
        std::string_view item;              // empty without a colour-by item
        const std::string* value = nullptr; // null when the item had no value yet
        bool startsRun = false;             // first fix after a pause (or of the route)
    };
    struct TrackPosition {
        std::int64_t unixUs = 0;
        PositionTracker::Position position;
    };
    // A piece of the track of one colour, at least two positions long.
    struct Segment {
        std::span<const TrackPosition> positions;
        std::string_view colour;
    };

    virtual ~RouteWriter() = default;

    // Whether the format draws the track as segment()s, which end where fixes pause and where
    // the colour changes; a format that does not gets the fixes one by one as trackFix().
    virtual bool drawsSegments() const { return true; }
    // colours: every colour the route may use, each once.
    virtual void begin(std::string& out, const std::vector<std::string>& colours) = 0;
    virtual void point(std::string& out, const Point& point) = 0;
    virtual void trackFix(std::string& /*out*/, const Fix& /*fix*/) {}
    virtual void segment(std::string& /*out*/, const Segment& /*segment*/) {}
    virtual void end(std::string& out) = 0;

  protected:
    RouteText text_;
};
