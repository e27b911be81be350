/*
 * Replays the simulated drive as satellite fixes and writes them as NMEA text. drivePoints() runs
 * a model of its own for the whole route, fixAt() turns each pair of successive points into a fix,
 * and sentences() and write() put the result into text and a file. The module's route uses the
 * same seed and speed as its radio, so fix n lies where the radio is after n poll cycles.
 */
#include "sim/NmeaRoute.h"

#include "sim/DriveModel.h"
#include "sim/MultiRatDriveModel.h"

#include <cmath>
#include <fstream>
#include <numbers>

namespace {

constexpr double kEarthRadiusMetres = 6371000;
constexpr double kMetresPerSecondPerKnot = 1852.0 / 3600;
constexpr int kHandsetStepsPerSecond = 8;

struct GroundPoint {
    double east;
    double north;
};

double toDegrees(double radians)
{
    return radians * 180 / std::numbers::pi;
}

// The drive's place at every whole second from 0 to seconds. The handset's model takes eight
// steps a second, the module's one.
std::vector<GroundPoint> drivePoints(const SimulatorOptions& options)
{
    // Holds one point more than there are seconds, because each fix needs the point after it: 10
    // seconds give 11 points and 10 fixes.
    std::vector<GroundPoint> points;
    auto record = [&](const auto& drive) { points.push_back({drive.eastMetres(), drive.northMetres()}); };
    if (options.dialect == ModemDialect::None) {
        DriveModel drive(options.seed, options.speedKmh);
        record(drive);
        for (int second = 0; second < options.nmeaSeconds; ++second) {
            for (int step = 0; step < kHandsetStepsPerSecond; ++step)
                drive.advance();
            record(drive);
        }
    } else if (options.cellFault != CellFault::None) {
        // Parked for a staged cell fault: the module stands still at the centre.
        points.assign(static_cast<std::size_t>(options.nmeaSeconds) + 1, GroundPoint{0, 0});
    } else {
        MultiRatDriveModel drive(options.seed, options.speedKmh, options.dialect != ModemDialect::SimcomCeng);
        record(drive);
        for (int second = 0; second < options.nmeaSeconds; ++second) {
            drive.advance();
            record(drive);
        }
    }
    return points;
}

NmeaFix fixAt(const GroundPoint& here, const GroundPoint& next, long long unixSeconds)
{
    const double originLatitude = NmeaRoute::kOriginLatitude * std::numbers::pi / 180;
    const double dEast = next.east - here.east;
    const double dNorth = next.north - here.north;
    NmeaFix fix;
    fix.unixSeconds = unixSeconds;
    // Treats the ground round the origin as flat, which is accurate enough for a few kilometres:
    // 1600 m north adds 0.0144 degrees. A degree of longitude shrinks with the cosine of the
    // latitude, hence the division below.
    fix.latitude = NmeaRoute::kOriginLatitude + toDegrees(here.north / kEarthRadiusMetres);
    fix.longitude =
        NmeaRoute::kOriginLongitude + toDegrees(here.east / (kEarthRadiusMetres * std::cos(originLatitude)));
    fix.altitudeMsl = NmeaRoute::kAltitudeMsl;
    // Speed and course are those of the second that follows, as the receiver sees the motion.
    fix.speedKnots = std::hypot(dEast, dNorth) / kMetresPerSecondPerKnot;
    // East comes first in atan2, so the angle runs clockwise from north. Due west gives -90, which
    // becomes 270; standing still gives 0.
    fix.courseDegrees = std::fmod(toDegrees(std::atan2(dEast, dNorth)) + 360, 360);
    return fix;
}

} // namespace

std::vector<NmeaFix> NmeaRoute::fixes(const SimulatorOptions& options)
{
    const std::vector<GroundPoint> points = drivePoints(options);
    std::vector<NmeaFix> fixes;
    // Adding to the index rather than subtracting from the size avoids unsigned wrap-around on an
    // empty list.
    for (std::size_t second = 0; second + 1 < points.size(); ++second)
        fixes.push_back(
            fixAt(points[second], points[second + 1], kStartUnixSeconds + static_cast<long long>(second)));
    return fixes;
}

std::string NmeaRoute::sentences(const SimulatorOptions& options)
{
    std::string text;
    for (const NmeaFix& fix : fixes(options))
        text += NmeaSentences::rmc(fix) + NmeaSentences::gga(fix);
    return text;
}

bool NmeaRoute::write(const SimulatorOptions& options, const std::string& path, std::string* error)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << sentences(options);
    // Closing flushes the buffer before the check, so a failed last write is reported too, as is a
    // failed open. The error text is set only on failure.
    file.close();
    if (!file) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}
