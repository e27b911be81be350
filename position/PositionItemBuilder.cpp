/*
 * Maps a parsed report to the texts shown for the gps items. itemsOf() picks the mapping by the
 * report's kind; the TPV path converts units, withholds values that mean nothing without a fix,
 * and rounds. An empty optional travels through all these steps and comes out as the empty text,
 * so no step needs a special case for a missing field.
 */
#include "position/PositionItemBuilder.h"

#include "platform/TextFormat.h"

#include <cmath>
#include <utility>

namespace {

constexpr int kDegreeDecimals = 7;
constexpr int kMeasureDecimals = 1;
constexpr double kKmhPerMetrePerSecond = 3.6;

// gpsd's modes 0 (unknown) and 1 (no fix) both mean there is no position.
const char* fixText(int mode)
{
    switch (mode) {
    case 2: return "2D";
    case 3: return "3D";
    default: return "no fix";
    }
}

std::optional<double> timesOrNothing(std::optional<double> value, double factor)
{
    return value ? std::optional<double>(*value * factor) : std::nullopt;
}

PositionItem scalar(const char* id, std::string value)
{
    return PositionItem{id, PositionItem::kScalarIndex, std::move(value)};
}

} // namespace

std::string PositionItemBuilder::formatRounded(std::optional<double> value, int decimals)
{
    // Rounding works by scaling: 52.52000659 with 7 decimals becomes 525200065.9, rounds to
    // 525200066 and is divided back to 52.5200066.
    if (!value || !std::isfinite(*value))
        return {};
    const double scale = std::pow(10.0, decimals);
    double rounded = *value;
    // Beyond 2^52 every double is a whole number already at this scale.
    if (std::fabs(*value * scale) < 0x1p52)
        rounded = std::round(*value * scale) / scale;
    return TextFormat::shortestDecimal(rounded);
}

std::vector<PositionItem> PositionItemBuilder::tpvItems(const GpsdTpv& tpv)
{
    // Modes 2 and 3 carry a position. Withheld values still produce their item, as a blank, so an
    // older position does not stay on display after the fix is gone.
    const bool fix = tpv.mode >= 2;
    auto whenFixed = [fix](std::optional<double> value) { return fix ? value : std::optional<double>(); };
    // The older field serves only where "altMSL" is missing; a reported altMSL of 0 is a value and
    // wins.
    const std::optional<double> altitude = tpv.altitudeMsl ? tpv.altitudeMsl : tpv.altitude;
    return {
        scalar(kFix, fixText(tpv.mode)),
        scalar(kLatitude, formatRounded(whenFixed(tpv.latitude), kDegreeDecimals)),
        scalar(kLongitude, formatRounded(whenFixed(tpv.longitude), kDegreeDecimals)),
        scalar(kAltitude, formatRounded(whenFixed(altitude), kMeasureDecimals)),
        scalar(kSpeed,
               formatRounded(whenFixed(timesOrNothing(tpv.speed, kKmhPerMetrePerSecond)), kMeasureDecimals)),
        scalar(kTrack, formatRounded(whenFixed(tpv.track), kMeasureDecimals)),
        scalar(kHorizontalError, formatRounded(whenFixed(tpv.horizontalError), kMeasureDecimals)),
        scalar(kTime, tpv.time.value_or(std::string())),
    };
}

std::vector<PositionItem> PositionItemBuilder::skyItems(const GpsdSky& sky)
{
    // No item at all, rather than a blank one, leaves the count delivered earlier untouched; a
    // count of 0 is delivered as "0".
    if (!sky.satellitesUsed)
        return {};
    return {scalar(kSatellitesUsed, std::to_string(*sky.satellitesUsed))};
}

std::vector<PositionItem> PositionItemBuilder::itemsOf(const GpsdReport& report)
{
    switch (report.kind) {
    case GpsdReport::Kind::Tpv: return tpvItems(report.tpv);
    case GpsdReport::Kind::Sky: return skyItems(report.sky);
    case GpsdReport::Kind::Other:
    case GpsdReport::Kind::NotAReport: break;
    }
    return {};
}

std::vector<PositionItem> PositionItemBuilder::blankItems()
{
    std::vector<PositionItem> items;
    // Going through kAllIds also covers the satellite count, which tpvItems() does not touch. A
    // new item must be added to that list, or it keeps its last value when the link is lost.
    for (const char* id : kAllIds)
        items.push_back(scalar(id, std::string()));
    return items;
}
