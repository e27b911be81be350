#pragma once

#include "kvtexport/RouteWriter.h"

// A route as a GPX 1.1 file with one track: a trkseg per run of fixes (a pause ends a run), a
// trkpt per fix with ele and time (gps.time as recorded) where its report had them, and with a
// colour-by item an extensions element <kvt:value item="..."> of our own namespace holding the
// item's value at the fix.
class GpxRouteWriter : public RouteWriter {
  public:
    static constexpr const char* kNamespace = "urn:x-ostrel:kvt:gpx:1";

    bool drawsSegments() const override { return false; }
    void begin(std::string& out, const std::vector<std::string>& colours) override;
    void point(std::string& /*out*/, const Point& /*point*/) override {}
    void trackFix(std::string& out, const Fix& fix) override;
    void end(std::string& out) override;

  private:
    bool segmentOpen_ = false;
};
