/*
 * Turns one line of gpsd's JSON into a GpsdReport. read() checks the cheap things first, length,
 * then JSON syntax, then the "class" text, and the first check that fails ends the work with a
 * reason. Only TPV and SKY objects go on to tpvOf() and skyOf(), which read each field on its own,
 * so one bad field empties itself and the rest of the report stays usable. No state is kept
 * between lines.
 */
#include "position/GpsdReport.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QString>

#include <cmath>
#include <utility>

namespace {

// A member that is a plain number within bounds; anything else counts as missing.
std::optional<double> numberOf(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble())
        return std::nullopt;
    // The bound is inclusive: 1e9 passes and -2e9 is refused, as the magnitude counts and not the
    // sign.
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::fabs(number) > GpsdReport::kMaxMagnitude)
        return std::nullopt;
    return number;
}

// A member that is a whole number from low to high.
std::optional<int> wholeNumberOf(const QJsonObject& object, const char* key, int low, int high)
{
    const std::optional<double> number = numberOf(object, key);
    // The comparisons run on the double, so the cast below only sees a whole number within int's
    // range. With bounds 0 to 3, 3.0 gives 3, while 2.5 and 4 give nothing.
    if (!number || *number != std::floor(*number) || *number < low || *number > high)
        return std::nullopt;
    return static_cast<int>(*number);
}

std::optional<std::string> textOf(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString().toStdString();
}

GpsdTpv tpvOf(const QJsonObject& object)
{
    GpsdTpv tpv;
    tpv.mode = wholeNumberOf(object, "mode", 0, 3).value_or(0);
    tpv.latitude = numberOf(object, "lat");
    tpv.longitude = numberOf(object, "lon");
    tpv.altitudeMsl = numberOf(object, "altMSL");
    tpv.altitude = numberOf(object, "alt");
    tpv.speed = numberOf(object, "speed");
    tpv.track = numberOf(object, "track");
    tpv.horizontalError = numberOf(object, "eph");
    tpv.time = textOf(object, "time");
    return tpv;
}

// Far more than any constellation holds; a larger count is corruption.
constexpr int kMaxSatellites = 1000;

// Nothing when the array is absent, but 0 for an empty array or one without a used satellite: the
// first means unknown, the second is a real count.
std::optional<int> usedFlagsCount(const QJsonObject& object)
{
    const QJsonValue satellites = object.value(QLatin1String("satellites"));
    if (!satellites.isArray())
        return std::nullopt;
    const QJsonArray array = satellites.toArray();
    int used = 0;
    for (qsizetype i = 0; i < array.size(); ++i) {
        // An entry that is no object reads as an empty object, and a "used" that is no boolean
        // reads as false, so neither is counted.
        if (array.at(i).toObject().value(QLatin1String("used")).toBool(false))
            ++used;
    }
    return used;
}

GpsdSky skyOf(const QJsonObject& object)
{
    GpsdSky sky;
    sky.satellitesUsed = wholeNumberOf(object, "uSat", 0, kMaxSatellites);
    // A "uSat" that is present but out of range, such as -1, also falls back to counting the
    // flags.
    if (!sky.satellitesUsed)
        sky.satellitesUsed = usedFlagsCount(object);
    return sky;
}

GpsdReport notAReport(std::string reason)
{
    GpsdReport report;
    report.kind = GpsdReport::Kind::NotAReport;
    report.reason = std::move(reason);
    return report;
}

} // namespace

GpsdReport GpsdReport::read(std::string_view line)
{
    // Done before the length check, so a line of exactly kMaxLineLength bytes plus "\r" still
    // passes.
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    if (line.size() > kMaxLineLength)
        return notAReport("line of " + std::to_string(line.size()) + " bytes, longer than " +
                          std::to_string(kMaxLineLength));
    QJsonParseError error{};
    // fromRawData() borrows the bytes of the line without copying them; the array is a temporary
    // and does not outlive this statement.
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray::fromRawData(line.data(), static_cast<qsizetype>(line.size())), &error);
    if (error.error != QJsonParseError::NoError)
        return notAReport("not JSON: " + error.errorString().toStdString() + " at byte " +
                          std::to_string(error.offset));
    if (!document.isObject())
        return notAReport("not a JSON object");
    const QJsonObject object = document.object();
    const QJsonValue className = object.value(QLatin1String("class"));
    if (!className.isString())
        return notAReport("no \"class\" text");

    GpsdReport report;
    report.className = className.toString().toStdString();
    if (report.className == "TPV") {
        report.kind = Kind::Tpv;
        report.tpv = tpvOf(object);
    } else if (report.className == "SKY") {
        report.kind = Kind::Sky;
        report.sky = skyOf(object);
    } else {
        report.kind = Kind::Other;
    }
    return report;
}
