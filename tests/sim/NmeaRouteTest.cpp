/*
 * Has the simulator write its drive as an NMEA file and checks the file as text, as geometry and
 * as input for gpsd. writeRoute() runs the simulator and returns the path, contentsOf() loads the
 * file, and readRoute() checks sentence pairs and turns them into Fix values. Distances and
 * bearings between these are compared with the speed and course the file states. The last test
 * replays the file through gpsfake and matches gpsd's reports to the same fixes by their time of
 * day. Callers delete the files.
 */
#include "platform/ChildProcess.h"
#include "position/GpsdLineSplitter.h"
#include "position/GpsdReport.h"
#include "tests/support/GpsdRoute.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kOriginLatitude = 52.52;
constexpr double kOriginLongitude = 13.405;
// Length of one degree on a sphere with a radius of 6371 km, about 111195 m.
constexpr double kMetresPerDegree = 6371000 * std::numbers::pi / 180;

// Keeps empty parts: "a,,b" gives three, and text that ends in the separator gives an empty last
// one. The separator must not be empty, or `at` would never advance.
std::vector<std::string> split(const std::string& text, const std::string& separator)
{
    std::vector<std::string> parts;
    for (std::size_t at = 0;;) {
        const std::size_t end = text.find(separator, at);
        parts.push_back(text.substr(at, end - at));
        if (end == std::string::npos)
            return parts;
        at = end + separator.size();
    }
}

// One sentence checked for its frame and checksum: its fields, or none when it is broken.
std::vector<std::string> fieldsOf(const std::string& sentence)
{
    const std::size_t star = sentence.find('*');
    // Exactly two characters must follow the star. The empty test comes first because the next one
    // reads the first character.
    if (sentence.empty() || sentence[0] != '$' || star == std::string::npos || star + 3 != sentence.size()) {
        ADD_FAILURE() << "not a sentence: " << sentence;
        return {};
    }
    // The checksum is the XOR of the characters between the dollar sign and the star, neither
    // included, written as two upper case hex digits. A mismatch is recorded as a failure, but the
    // fields are still returned.
    unsigned sum = 0;
    for (std::size_t i = 1; i < star; ++i)
        sum ^= static_cast<unsigned char>(sentence[i]);
    char expected[16];
    std::snprintf(expected, sizeof expected, "%02X", sum);
    EXPECT_EQ(sentence.substr(star + 1), expected) << sentence;
    return split(sentence.substr(1, star - 1), ",");
}

// "ddmm.mmmmm" (or "dddmm.mmmmm") and its hemisphere as signed degrees.
double degreesOf(const std::string& angle, const std::string& hemisphere)
{
    const std::size_t point = angle.find('.');
    EXPECT_EQ(angle.size() - point, 6u) << angle;
    // The two digits before the point are whole minutes and what precedes them is degrees, whether
    // two or three digits. "5231.20000" gives 52 + 31.2 / 60 = 52.52.
    const double degrees = std::stod(angle.substr(0, point - 2)) + std::stod(angle.substr(point - 2)) / 60;
    return hemisphere == "S" || hemisphere == "W" ? -degrees : degrees;
}

// Reads "hhmmss" by position and ignores a fraction after it, so "100007" gives 36007.
int secondsOfDay(const std::string& time)
{
    return std::stoi(time.substr(0, 2)) * 3600 + std::stoi(time.substr(2, 2)) * 60 +
           std::stoi(time.substr(4, 2));
}

// Filled by position in readRoute() and for the origin, so the order of the fields matters.
struct Fix {
    int secondOfDay;
    double latitude;
    double longitude;
    double speedKnots;
    double course;
};

double metresBetween(const Fix& a, const Fix& b)
{
    // A degree of longitude shrinks with the cosine of the latitude, so 0.001 degrees east is
    // about 68 m here. Using the origin's latitude for every fix is close enough for a drive this
    // near to it.
    const double east = (b.longitude - a.longitude) * std::cos(kOriginLatitude * std::numbers::pi / 180);
    return std::hypot(b.latitude - a.latitude, east) * kMetresPerDegree;
}

double bearingBetween(const Fix& a, const Fix& b)
{
    const double east = (b.longitude - a.longitude) * std::cos(kOriginLatitude * std::numbers::pi / 180);
    // With east as the first argument the angle runs clockwise from north. Adding 360 before fmod
    // makes it non-negative: due west comes out as -90 and becomes 270.
    return std::fmod(std::atan2(east, b.latitude - a.latitude) * 180 / std::numbers::pi + 360, 360);
}

std::string writeRoute(const std::vector<std::string>& options, const std::string& name)
{
    // The process id keeps test processes that run at the same time from writing to one file.
    const std::string path = testing::TempDir() + "/" + name + "-" + std::to_string(getpid()) + ".nmea";
    std::vector<std::string> arguments = {HANDSET_SIM, "--nmea", path};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const auto simulator = ChildProcess::start(arguments);
    EXPECT_TRUE(simulator && simulator->waitForExit(10000));
    // A simulator that could not be started counts as status -1, so it fails here without a null
    // pointer being used.
    EXPECT_EQ(simulator ? simulator->exitStatus() : -1, 0);
    return path;
}

std::string contentsOf(const std::string& path)
{
    // Binary mode keeps the "\r\n" line ends that readRoute() checks.
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The file's fixes, each from its GPRMC, checked against the GPGGA that follows it.
std::vector<Fix> readRoute(const std::string& text)
{
    EXPECT_TRUE(text.ends_with("\r\n"));
    std::vector<std::string> sentences = split(text, "\r\n");
    // The text ends in a separator, so the last part is empty and is no sentence.
    sentences.pop_back();
    EXPECT_EQ(sentences.size() % 2, 0u);
    std::vector<Fix> fixes;
    for (std::size_t i = 0; i + 1 < sentences.size(); i += 2) {
        const std::vector<std::string> rmc = fieldsOf(sentences[i]);
        const std::vector<std::string> gga = fieldsOf(sentences[i + 1]);
        // The sizes are tested before any field is read, which makes the fixed indexes below
        // valid. A bad pair ends the loop, and the fixes read so far are returned.
        if (rmc.size() != 13 || gga.size() != 15 || rmc[0] != "GPRMC" || gga[0] != "GPGGA") {
            ADD_FAILURE() << sentences[i] << "\n" << sentences[i + 1];
            break;
        }
        EXPECT_EQ(rmc[2], "A");
        // Day, month and year, so 1 June 2026, the date the gpsd test expects in the reports.
        EXPECT_EQ(rmc[9], "010626");
        EXPECT_EQ(rmc[12], "A");
        EXPECT_EQ(gga[1], rmc[1]) << "the two sentences of a fix share its time";
        // The position sits one field later in GPRMC, which has its status in field 2. The text is
        // compared, so even the last digit must agree.
        EXPECT_EQ((std::vector<std::string>{gga[2], gga[3], gga[4], gga[5]}),
                  (std::vector<std::string>{rmc[3], rmc[4], rmc[5], rmc[6]}));
        EXPECT_EQ(gga[6], "1") << "a GPS fix";
        EXPECT_EQ(gga[9], "34.0");
        EXPECT_EQ(gga[10], "M");
        fixes.push_back({secondsOfDay(rmc[1]), degreesOf(rmc[3], rmc[4]), degreesOf(rmc[5], rmc[6]),
                         std::stod(rmc[7]), std::stod(rmc[8])});
    }
    return fixes;
}

class NmeaRoute : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(NmeaRoute, IsOneFixASecondDrivenAroundTheOrigin)
{
    std::vector<std::string> options = GetParam();
    options.insert(options.end(), {"--speed", "50", "--nmea-seconds", "40"});
    const std::string path = writeRoute(options, "route");
    const std::vector<Fix> fixes = readRoute(contentsOf(path));
    std::filesystem::remove(path);
    ASSERT_EQ(fixes.size(), 40u);
    EXPECT_EQ(fixes.front().secondOfDay, 10 * 3600);
    // 50 km/h is about 13.89 m/s. As the fixes are one second apart, this is also the distance
    // expected between neighbours.
    const double metresPerSecond = 50 / 3.6;
    for (std::size_t i = 0; i < fixes.size(); ++i) {
        const Fix& fix = fixes[i];
        const Fix origin{0, kOriginLatitude, kOriginLongitude, 0, 0};
        EXPECT_LT(metresBetween(origin, fix), 2000) << "fix " << i << " off the ring road";
        // A knot is 1852 m per hour, so about 27 knots must be stated.
        EXPECT_NEAR(fix.speedKnots * 1852 / 3600, metresPerSecond, 0.05) << "fix " << i;
        if (i + 1 == fixes.size())
            break;
        const Fix& next = fixes[i + 1];
        EXPECT_EQ(next.secondOfDay, fix.secondOfDay + 1);
        EXPECT_NEAR(metresBetween(fix, next), metresPerSecond, 0.1) << "fix " << i;
        // Brings the difference into the range from -180 to 180. A bearing of 1 with a course of
        // 359 gives 2 instead of -358, so crossing north is not taken for a turn.
        const double turn = std::fmod(bearingBetween(fix, next) - fix.course + 540, 360) - 180;
        EXPECT_NEAR(turn, 0, 0.5) << "fix " << i << " course " << fix.course;
    }
}

INSTANTIATE_TEST_SUITE_P(DriveModels, NmeaRoute,
                         testing::Values(std::vector<std::string>{},
                                         std::vector<std::string>{"--dialect", "quectel"}),
                         [](const testing::TestParamInfo<std::vector<std::string>>& info) {
                             // The row without options drives the handset model, the one with a
                             // dialect the module.
                             return info.param.empty() ? std::string("Handset") : std::string("Module");
                         });

// The repeated seed goes to a file of its own, so two separate runs are compared and not one file
// with itself.
TEST(NmeaRouteOptions, TheRouteFollowsTheSeed)
{
    const std::string first = writeRoute({"--seed", "1", "--nmea-seconds", "3"}, "seed1");
    const std::string again = writeRoute({"--seed", "1", "--nmea-seconds", "3"}, "seed1again");
    const std::string other = writeRoute({"--seed", "2", "--nmea-seconds", "3"}, "seed2");
    EXPECT_EQ(contentsOf(first), contentsOf(again));
    EXPECT_NE(contentsOf(first), contentsOf(other));
    for (const std::string& path : {first, again, other})
        std::filesystem::remove(path);
}

TEST(NmeaRouteOptions, AModuleParkedForACellFaultStandsStillAtTheOrigin)
{
    const std::string path =
        writeRoute({"--dialect", "quectel", "--cell-fault", "new-channel", "--nmea-seconds", "5"}, "parked");
    const std::vector<Fix> fixes = readRoute(contentsOf(path));
    std::filesystem::remove(path);
    ASSERT_EQ(fixes.size(), 5u);
    const Fix origin{0, kOriginLatitude, kOriginLongitude, 0, 0};
    for (const Fix& fix : fixes) {
        // A metre leaves room for the rounding of the written minutes.
        EXPECT_LT(metresBetween(origin, fix), 1);
        EXPECT_EQ(fix.speedKnots, 0);
    }
}

// The timed TPV reports with a fix that gpsd sends within timeoutMs, until `wanted` of them
// came.
std::vector<GpsdTpv> watchFixes(int client, std::size_t wanted, int timeoutMs)
{
    // gpsd streams reports only after this command, and the newline ends it.
    const std::string watch = "?WATCH={\"enable\":true,\"json\":true}\n";
    EXPECT_EQ(write(client, watch.data(), watch.size()), static_cast<ssize_t>(watch.size()));
    // Lives across reads because one read may end in the middle of a line, whose rest comes with
    // the next.
    GpsdLineSplitter splitter;
    std::vector<GpsdTpv> fixes;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (fixes.size() < wanted && Clock::now() < deadline) {
        pollfd watched{client, POLLIN, 0};
        // The short wait lets the deadline be tested again while gpsd is silent.
        if (poll(&watched, 1, 100) <= 0)
            continue;
        char buffer[4096];
        const ssize_t count = read(client, buffer, sizeof buffer);
        if (count <= 0)
            break;
        splitter.feed(std::string_view(buffer, static_cast<std::size_t>(count)));
        for (const std::string& line : splitter.takeLines()) {
            const GpsdReport report = GpsdReport::read(line);
            EXPECT_NE(report.kind, GpsdReport::Kind::NotAReport) << report.reason << ": " << line;
            // The TPV that answers the watch repeats gpsd's last state without its time; the
            // route's own fixes come with theirs.
            if (report.kind == GpsdReport::Kind::Tpv && report.tpv.mode >= 2 && report.tpv.time)
                fixes.push_back(report.tpv);
        }
    }
    return fixes;
}

TEST(NmeaRouteInGpsd, GpsfakeReplaysTheRouteIntoGpsdWhoseReportsHoldItsPositions)
{
    if (!gpsd_route::installed())
        GTEST_SKIP() << "gpsfake or gpsd is not installed (Debian packages gpsd-clients and gpsd)";
    const std::string path = writeRoute({"--nmea-seconds", "60"}, "gpsfake");
    const std::vector<Fix> route = readRoute(contentsOf(path));
    ASSERT_EQ(route.size(), 60u);

    const int port = gpsd_route::unusedPort();
    ASSERT_GT(port, 0);
    // -c: seconds between sentences; two sentences make a fix, so gpsd sees five fixes a
    // second. -1: play the file once.
    const auto gpsfake = ChildProcess::start(
        {gpsd_route::kGpsfake, "-q", "-1", "-c", "0.1", "-P", std::to_string(port), path});
    ASSERT_TRUE(gpsfake);
    const int client = gpsd_route::connectTo(port, 10000);
    ASSERT_GE(client, 0) << "gpsd did not listen on port " << port;
    // The whole replay takes about 12 seconds, 120 sentences at 0.1 s each, so the limit of 15
    // covers it.
    const std::vector<GpsdTpv> fixes = watchFixes(client, 5, 15000);
    close(client);
    // gpsfake and the gpsd it started form one process group.
    kill(-gpsfake->pid(), SIGTERM);
    EXPECT_TRUE(gpsfake->waitForExit(5000));
    std::filesystem::remove(path);

    // Checked only after the processes are stopped and the file is removed, so a failure here
    // leaves nothing behind.
    ASSERT_GE(fixes.size(), 5u);
    for (const GpsdTpv& tpv : fixes) {
        ASSERT_TRUE(tpv.latitude && tpv.longitude);
        ASSERT_TRUE(tpv.time->starts_with("2026-06-01T10:")) << *tpv.time;
        // Picks hour, minute and second out of the ISO time: "2026-06-01T10:00:07" gives "100007".
        const int second =
            secondsOfDay(tpv.time->substr(11, 2) + tpv.time->substr(14, 2) + tpv.time->substr(17, 2));
        // The client may join in the middle of the replay, so the time and not the order selects
        // the fix. A time before the start wraps to a huge index and fails the next check.
        const std::size_t index = static_cast<std::size_t>(second - route.front().secondOfDay);
        ASSERT_LT(index, route.size()) << *tpv.time;
        // Five decimals of a minute are steps of about 1.7e-7 degrees, so the tolerance is roughly
        // one step, or 2 cm.
        EXPECT_NEAR(*tpv.latitude, route[index].latitude, 2e-7) << *tpv.time;
        EXPECT_NEAR(*tpv.longitude, route[index].longitude, 2e-7) << *tpv.time;
    }
}

} // namespace
