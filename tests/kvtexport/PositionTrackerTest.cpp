// The position of a moment and the fixes of the track, from position items in delivery order.

#include "kvtexport/PositionTracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Role = PositionTracker::Role;

// Feeds hand-written position items to a PositionTracker and checks the two things it yields: the
// position at a given moment, and the fixes of the track. Each Delivery goes through roleOf and
// then deliver, which may hand back the fix of the report that this delivery ended; finish gives
// the last one. The order of the deliveries matters, since it decides which fix state a coordinate
// falls under and where one report stops and the next begins. Times are in microseconds, so the
// edge cases lie one microsecond apart.
struct Delivery {
    std::int64_t timeUs;
    const char* item;
    std::string value;
};

// Collects the fixes that deliver reports as ended, in order. Items are delivered as scalars, with
// index -1. A tracker may be passed in again to continue from its earlier deliveries.
std::vector<PositionTracker::TrackFix> deliverAll(PositionTracker& tracker,
                                                  const std::vector<Delivery>& deliveries)
{
    std::vector<PositionTracker::TrackFix> fixes;
    for (const Delivery& delivery : deliveries) {
        const PositionTracker::Step step =
            tracker.deliver(PositionTracker::roleOf(delivery.item, -1), delivery.timeUs, delivery.value);
        if (step.ended)
            fixes.push_back(*step.ended);
    }
    // No later delivery ends the last report, so without finish() its fix would be missing from
    // the result.
    if (std::optional<PositionTracker::TrackFix> last = tracker.finish())
        fixes.push_back(*last);
    return fixes;
}

TEST(PositionTrackerTest, positionOfAMomentHoldsForTwoSecondsUnderAFixUntilNoFix)
{
    const std::vector<Delivery> fixAtZero{
        {0, "gps.fix", "3D"}, {0, "gps.lat", "48.1234567"}, {0, "gps.lon", "-11.5"}};
    struct Case {
        const char* name;
        std::vector<Delivery> deliveries;
        std::int64_t momentUs;
        bool hasPosition;
    };
    // Puts further deliveries behind the good position at 0, so a case states only what changes
    // it.
    auto after = [&](std::vector<Delivery> more) {
        std::vector<Delivery> all = fixAtZero;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    // Two cases need their numbers. Under a blank fix, the coordinates at 1 us would still be
    // exactly 2 s old at 2000001 and give a position; having none shows that they were not taken.
    // With a latitude from 1500000, the position at 2000001 fails because the longitude from 0 is
    // by then 2000001 us old.
    const std::vector<Case> cases{
        {"exactly 2 s old", fixAtZero, 2000000, true},
        {"older than 2 s", fixAtZero, 2000001, false},
        {"a 2D fix counts", {{0, "gps.fix", "2D"}, {0, "gps.lat", "1"}, {0, "gps.lon", "2"}}, 0, true},
        {"no fix after it", after({{500000, "gps.fix", "no fix"}}), 600000, false},
        {"a blank fix is not no fix", after({{500000, "gps.fix", ""}}), 600000, true},
        {"coordinates under no fix",
         {{0, "gps.fix", "no fix"}, {0, "gps.lat", "1"}, {0, "gps.lon", "2"}},
         0,
         false},
        {"coordinates before any fix", {{0, "gps.lat", "1"}, {0, "gps.lon", "2"}}, 0, false},
        {"coordinates under a blank fix",
         after({{1, "gps.fix", ""}, {1, "gps.lat", "5"}, {1, "gps.lon", "6"}}), 2000001, false},
        {"a fix again after no fix",
         after({{1, "gps.fix", "no fix"}, {2, "gps.fix", "3D"}, {3, "gps.lat", "1"}, {3, "gps.lon", "2"}}), 3,
         true},
        {"a blank coordinate under a fix", after({{1, "gps.lat", ""}}), 1, false},
        {"a latitude beyond the pole", after({{1, "gps.lat", "90.5"}}), 1, false},
        {"the older coordinate counts", after({{1500000, "gps.lat", "48.2"}}), 2000001, false},
        {"one fresh coordinate and one at the edge", after({{1500000, "gps.lat", "48.2"}}), 2000000, true},
    };
    for (const Case& c : cases) {
        // A tracker keeps its state between deliveries, so each case starts with a new one.
        PositionTracker tracker;
        deliverAll(tracker, c.deliveries);
        EXPECT_EQ(tracker.positionAt(c.momentUs).has_value(), c.hasPosition) << c.name;
    }
}

TEST(PositionTrackerTest, positionCarriesTheLatestCoordinatesAndAFreshAltitude)
{
    PositionTracker tracker;
    deliverAll(tracker, {{0, "gps.fix", "3D"},
                         {0, "gps.lat", "48.1"},
                         {0, "gps.lon", "11.5"},
                         {0, "gps.alt_m", "512.3"},
                         {1000000, "gps.lat", "48.2"}});
    // At 2 s the longitude and altitude from 0 are exactly at the age limit and still count, while
    // the latitude comes from 1 s.
    std::optional<PositionTracker::Position> position = tracker.positionAt(2000000);
    ASSERT_TRUE(position);
    EXPECT_DOUBLE_EQ(position->latitude, 48.2);
    EXPECT_DOUBLE_EQ(position->longitude, 11.5);
    ASSERT_TRUE(position->altitude);
    EXPECT_DOUBLE_EQ(*position->altitude, 512.3);

    // Continues on the same tracker after finish(), which leaves the current position in place:
    // the latitude from 1 s is 0.7 s old at 1.7 s and still counts.
    deliverAll(tracker, {{1500000, "gps.lon", "11.6"}, {1600000, "gps.alt_m", ""}});
    position = tracker.positionAt(1700000);
    ASSERT_TRUE(position);
    EXPECT_FALSE(position->altitude) << "a blank altitude leaves none";
}

// A report ends where one of its items comes again, so the altitude and time of a fix are
// those of its own report in either order of delivery.
TEST(PositionTrackerTest, eachReportWithBothCoordinatesIsAFixWithItsOwnAltitudeAndTime)
{
    // In the first order altitude and time follow the coordinates, in the second they come before
    // them. There the second report starts at the repeated gps.time at 1999999, so T2 and 20.5
    // must not end up in the first fix.
    const std::vector<std::vector<Delivery>> orders{
        {{1000000, "gps.fix", "3D"},
         {1000000, "gps.lat", "1"},
         {1000001, "gps.lon", "2"},
         {1000002, "gps.alt_m", "10.5"},
         {1000003, "gps.time", "T1"},
         {1000004, "gps.speed_kmh", "5"},
         {2000000, "gps.fix", "3D"},
         {2000000, "gps.lat", "3"},
         {2000001, "gps.lon", "4"},
         {2000002, "gps.alt_m", "20.5"},
         {2000003, "gps.time", "T2"}},
        {{999999, "gps.fix", "3D"},
         {999999, "gps.time", "T1"},
         {999999, "gps.alt_m", "10.5"},
         {1000000, "gps.lon", "2"},
         {1000001, "gps.lat", "1"},
         {1999999, "gps.time", "T2"},
         {1999999, "gps.alt_m", "20.5"},
         {2000000, "gps.fix", "3D"},
         {2000000, "gps.lon", "4"},
         {2000001, "gps.lat", "3"}},
    };
    for (const std::vector<Delivery>& order : orders) {
        PositionTracker tracker;
        const std::vector<PositionTracker::TrackFix> fixes = deliverAll(tracker, order);
        ASSERT_EQ(fixes.size(), 2u);
        // The time of a fix is that of its later coordinate: the longitude in the first order, the
        // latitude in the second.
        EXPECT_EQ(fixes[0].timeUs, 1000001);
        EXPECT_DOUBLE_EQ(fixes[0].position.latitude, 1);
        EXPECT_DOUBLE_EQ(fixes[0].position.longitude, 2);
        EXPECT_EQ(fixes[0].position.altitude, 10.5);
        EXPECT_EQ(fixes[0].time, "T1");
        EXPECT_EQ(fixes[1].timeUs, 2000001);
        EXPECT_DOUBLE_EQ(fixes[1].position.latitude, 3);
        EXPECT_EQ(fixes[1].position.altitude, 20.5);
        EXPECT_EQ(fixes[1].time, "T2");
    }
}

TEST(PositionTrackerTest, reportsWithoutBothCoordinatesUnderAFixAreNoFixes)
{
    // The reports fail in turn for a no fix, a missing longitude, and coordinates 3 s apart. The
    // fourth is complete, and the no fix at the same microsecond ends it without taking it back.
    PositionTracker tracker;
    const std::vector<PositionTracker::TrackFix> fixes =
        deliverAll(tracker, {{0, "gps.fix", "no fix"},
                             {0, "gps.lat", "1"},
                             {0, "gps.lon", "2"},
                             {1000000, "gps.fix", "3D"},
                             {1000000, "gps.lat", "1"},
                             {1000000, "gps.time", "T"},
                             {2000000, "gps.fix", "3D"},
                             {2000000, "gps.lat", "1"},
                             {5000000, "gps.lon", "2"}, // 3 s after its partner: no position then
                             {6000000, "gps.fix", "3D"},
                             {6000000, "gps.lat", "7"},
                             {6000000, "gps.lon", "8"},
                             {6000000, "gps.fix", "no fix"}});
    ASSERT_EQ(fixes.size(), 1u) << "a no fix ends the report before it, which stays a fix";
    EXPECT_EQ(fixes[0].timeUs, 6000000);
    EXPECT_DOUBLE_EQ(fixes[0].position.latitude, 7);
    // The T of the second report must not carry over to this fix, whose own report has no time.
    EXPECT_EQ(fixes[0].time, "");
    // The coordinates are from this very moment, but the no fix delivered after them has ended the
    // position.
    EXPECT_FALSE(tracker.positionAt(6000000));
}

// A role needs the exact item name and index -1: element 0 of gps.lat has none, and neither has a
// gps item that the tracker does not use.
TEST(PositionTrackerTest, onlyScalarGpsItemsOfTheReportHaveRoles)
{
    EXPECT_EQ(PositionTracker::roleOf("gps.lat", -1), Role::Latitude);
    EXPECT_EQ(PositionTracker::roleOf("gps.alt_m", -1), Role::Altitude);
    EXPECT_EQ(PositionTracker::roleOf("gps.lat", 0), Role::None);
    EXPECT_EQ(PositionTracker::roleOf("gps.sats_used", -1), Role::None);
    EXPECT_EQ(PositionTracker::roleOf("gpslat", -1), Role::None);
}

} // namespace
