#pragma once

#include "kvtexport/RouteWriter.h"

// A route as a KML 2.2 document: a Style per colour (LineStyle and IconStyle, id "c" and the
// colour's rrggbb), a Placemark per delivery of the colour-by item (TimeStamp, ExtendedData
// with item and value, Point) and one per piece of the track (TimeSpan, LineString). A
// Placemark without a colour has no styleUrl.
class KmlRouteWriter : public RouteWriter {
  public:
    void begin(std::string& out, const std::vector<std::string>& colours) override;
    void point(std::string& out, const Point& point) override;
    void segment(std::string& out, const Segment& segment) override;
    void end(std::string& out) override;

  private:
    static void appendStyleUrl(std::string& out, std::string_view colour);
    static void appendCoordinates(std::string& out, const PositionTracker::Position& position);
    static void appendData(std::string& out, const char* name, std::string_view value);
};
