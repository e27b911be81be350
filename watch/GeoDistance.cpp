/*
 * Computes the haversine formula from the half-angle sines of the latitude and longitude steps,
 * with degrees turned into radians first.
 */
#include "watch/GeoDistance.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

} // namespace

double GeoDistance::metres(std::pair<double, double> from, std::pair<double, double> to)
{
    const double latitudeStep = radians(to.first - from.first);
    // No wrap at the 180th meridian is needed: 179 to -179 gives -358 degrees, and half of it has
    // the same squared sine as half of 2 degrees.
    const double longitudeStep = radians(to.second - from.second);
    const double sinLatitude = std::sin(latitudeStep / 2);
    const double sinLongitude = std::sin(longitudeStep / 2);
    const double h = sinLatitude * sinLatitude + std::cos(radians(from.first)) * std::cos(radians(to.first)) *
                                                     sinLongitude * sinLongitude;
    // Rounding can push h a hair outside [0, 1] for antipodal points.
    return 2 * kEarthRadiusM * std::asin(std::sqrt(std::clamp(h, 0.0, 1.0)));
}
