/*
 * Turns single position deliveries into a current position and finished track fixes. Each value
 * passed to deliver updates the last readings, which positionAt checks for age, and the state of
 * the report under way, which endReport hands out and clears. Readings outlive their report, so a
 * position can rest on values from an earlier one. A call to finish has to follow the last
 * delivery, or a fix still under way is lost.
 */
#include "kvtexport/PositionTracker.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

std::optional<double> degreesOrMetres(std::string_view text)
{
    double number = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    // The whole text must be one finite number: from_chars fails on empty text, stops early in
    // "12.5m", and accepts "nan" and "inf", which the last test rejects.
    if (error != std::errc() || stop != end || !std::isfinite(number))
        return std::nullopt;
    return number;
}

bool withinRange(PositionTracker::Role role, double number)
{
    const double limit = role == PositionTracker::Role::Latitude ? 90 : 180;
    return role == PositionTracker::Role::Altitude || std::fabs(number) <= limit;
}

} // namespace

PositionTracker::Role PositionTracker::roleOf(std::string_view itemId, int index)
{
    if (index != -1 || itemId.substr(0, 4) != "gps.")
        return Role::None;
    const std::string_view name = itemId.substr(4);
    return name == "fix"     ? Role::Fix
           : name == "lat"   ? Role::Latitude
           : name == "lon"   ? Role::Longitude
           : name == "alt_m" ? Role::Altitude
           : name == "time"  ? Role::Time
                             : Role::None;
}

PositionTracker::Step PositionTracker::deliver(Role role, std::int64_t timeUs, std::string_view value)
{
    Step step;
    if (role == Role::None)
        return step;
    const bool noFix = role == Role::Fix && value == "no fix";
    // Runs before the role is noted, since ending a report clears reportRoles_. With lat, lon,
    // lat, the second lat ends the first report and counts for the next.
    if ((reportRoles_ & bitOf(role)) != 0 || noFix)
        step.ended = endReport();
    reportRoles_ |= bitOf(role);
    switch (role) {
    case Role::Fix:
        fixed_ = value == "2D" || value == "3D";
        if (noFix)
            latitude_.known = longitude_.known = altitude_.known = false;
        break;
    case Role::Latitude:
    case Role::Longitude:
        if (!fixed_)
            break;
        takeCoordinate(role == Role::Latitude ? latitude_ : longitude_, role, timeUs, value);
        reportCoordinates_ |= bitOf(role);
        if (reportCoordinates_ == (bitOf(Role::Latitude) | bitOf(Role::Longitude)) && !reportFix_) {
            if (const std::optional<Position> position = positionAt(timeUs)) {
                reportFix_ = TrackFix{timeUs, *position, {}};
                step.completed = true;
            }
        }
        break;
    case Role::Altitude:
        if (!fixed_)
            break;
        takeCoordinate(altitude_, role, timeUs, value);
        reportAltitude_ = altitude_.known ? std::optional<double>(altitude_.value) : std::nullopt;
        break;
    case Role::Time: reportTime_ = value; break;
    case Role::None: break;
    }
    return step;
}

void PositionTracker::takeCoordinate(Reading& reading, Role role, std::int64_t timeUs, std::string_view value)
{
    const std::optional<double> number = degreesOrMetres(value);
    reading.known = number && withinRange(role, *number);
    reading.value = reading.known ? *number : 0;
    reading.timeUs = timeUs;
}

std::optional<PositionTracker::TrackFix> PositionTracker::endReport()
{
    std::optional<TrackFix> fix = std::move(reportFix_);
    if (fix) {
        // Replaces the altitude from positionAt, which may stem from an earlier report.
        fix->position.altitude = reportAltitude_;
        fix->time = std::move(reportTime_);
    }
    reportRoles_ = 0;
    reportCoordinates_ = 0;
    // A moved-from optional stays engaged, so without this reset the next report would seem to
    // have its fix already.
    reportFix_.reset();
    reportAltitude_.reset();
    reportTime_.clear();
    return fix;
}

std::optional<PositionTracker::TrackFix> PositionTracker::finish()
{
    return endReport();
}

std::optional<PositionTracker::Position> PositionTracker::positionAt(std::int64_t timeUs) const
{
    if (!latitude_.known || !longitude_.known)
        return std::nullopt;
    // The older coordinate decides: with readings at 1000000 and 2500000, a position still exists
    // at 3000000 but not at 3000001.
    if (timeUs - std::min(latitude_.timeUs, longitude_.timeUs) > kMaxAgeUs)
        return std::nullopt;
    Position position{latitude_.value, longitude_.value, std::nullopt};
    if (altitude_.known && timeUs - altitude_.timeUs <= kMaxAgeUs)
        position.altitude = altitude_.value;
    return position;
}
