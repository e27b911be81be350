#pragma once

#include <utility>

// Great-circle distances on a sphere of the Earth's mean radius. Pure; any thread.
class GeoDistance {
  public:
    static constexpr double kEarthRadiusM = 6371000.0;

    // The haversine distance in metres between two (latitude, longitude) pairs in degrees.
    static double metres(std::pair<double, double> from, std::pair<double, double> to);
};
