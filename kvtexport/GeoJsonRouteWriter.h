#pragma once

#include "kvtexport/RouteWriter.h"

// A route as an RFC 7946 FeatureCollection, one feature a line: a Point per delivery of the
// colour-by item (properties time, item, value, colour) and a LineString per piece of the track
// (properties colour, from, to). Positions are [lon, lat] or [lon, lat, alt].
class GeoJsonRouteWriter : public RouteWriter {
  public:
    void begin(std::string& out, const std::vector<std::string>& colours) override;
    void point(std::string& out, const Point& point) override;
    void segment(std::string& out, const Segment& segment) override;
    void end(std::string& out) override;

  private:
    void startFeature(std::string& out);
    static void appendPosition(std::string& out, const PositionTracker::Position& position);
    static void appendColour(std::string& out, std::string_view colour);

    bool firstFeature_ = true;
};
