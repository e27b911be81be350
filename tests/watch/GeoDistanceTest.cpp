#include "watch/GeoDistance.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

constexpr double kMetresPerDegree = GeoDistance::kEarthRadiusM * std::numbers::pi / 180.0;

TEST(GeoDistance, AlongAMeridianIsTheArcOfTheLatitudeStep)
{
    EXPECT_NEAR(GeoDistance::metres({52.0, 13.0}, {53.0, 13.0}), kMetresPerDegree, 1e-6);
    EXPECT_NEAR(GeoDistance::metres({0.0, 0.0}, {90.0, 0.0}), 90 * kMetresPerDegree, 1e-6);
}

TEST(GeoDistance, AlongAParallelShrinksWithTheCosineOfTheLatitude)
{
    // Near the parallel itself for a short step: the great circle cuts the corner by millimetres.
    EXPECT_NEAR(GeoDistance::metres({60.0, 10.0}, {60.0, 10.01}), 0.01 * kMetresPerDegree / 2, 0.01);
}

// The haversine loses digits near the antipode (the sine of half the angle is close to 1);
// a metre in 20,000 km is what doubles leave of it.
TEST(GeoDistance, AntipodesAreHalfTheCircumference)
{
    EXPECT_NEAR(GeoDistance::metres({10.0, 20.0}, {-10.0, -160.0}),
                std::numbers::pi * GeoDistance::kEarthRadiusM, 1.0);
    EXPECT_DOUBLE_EQ(GeoDistance::metres({48.1, 11.5}, {48.1, 11.5}), 0.0);
}

} // namespace
