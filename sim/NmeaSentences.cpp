#include "sim/NmeaSentences.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

constexpr int kMinuteDecimals = 5;
constexpr long long kUnitsPerMinute = 100000; // 10^kMinuteDecimals
constexpr int kSatellitesInView = 8;
constexpr const char* kHdop = "0.9";
constexpr const char* kGeoidSeparation = "39.5"; // metres, about that of the route's region

std::string fixed(double value, int decimals)
{
    char text[64];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return error == std::errc() ? std::string(text, end) : std::string("0");
}

// "ddmm.mmmmm,N" or "dddmm.mmmmm,E": whole degrees, then minutes. Rounding is done on the
// minutes as a whole number, so that 59.999996 minutes become the next degree, not "60.00000".
std::string angle(double degrees, int degreeDigits, char positive, char negative)
{
    const long long units = std::llround(std::fabs(degrees) * 60 * kUnitsPerMinute);
    const long long wholeDegrees = units / (60 * kUnitsPerMinute);
    const long long minuteUnits = units % (60 * kUnitsPerMinute);
    char text[96];
    std::snprintf(text, sizeof text, "%0*lld%02lld.%05lld,%c", degreeDigits, wholeDegrees,
                  minuteUnits / kUnitsPerMinute, minuteUnits % kUnitsPerMinute,
                  degrees < 0 ? negative : positive);
    return text;
}

std::tm utcOf(long long unixSeconds)
{
    const std::time_t time = static_cast<std::time_t>(unixSeconds);
    std::tm utc{};
    gmtime_r(&time, &utc);
    return utc;
}

std::string timeOfDay(const std::tm& utc)
{
    char text[64];
    std::snprintf(text, sizeof text, "%02d%02d%02d.00", utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

std::string date(const std::tm& utc)
{
    char text[64];
    std::snprintf(text, sizeof text, "%02d%02d%02d", utc.tm_mday, utc.tm_mon + 1, utc.tm_year % 100);
    return text;
}

std::string sentence(const std::string& body)
{
    return "$" + body + "*" + NmeaSentences::checksum(body) + "\r\n";
}

} // namespace

std::string NmeaSentences::checksum(std::string_view body)
{
    unsigned char sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    char text[3];
    std::snprintf(text, sizeof text, "%02X", sum);
    return text;
}

// Recommended minimum data: time, status A (valid), position, speed over ground in knots,
// course over ground, date, no magnetic variation, mode A (autonomous).
std::string NmeaSentences::rmc(const NmeaFix& fix)
{
    const std::tm utc = utcOf(fix.unixSeconds);
    return sentence("GPRMC," + timeOfDay(utc) + ",A," + angle(fix.latitude, 2, 'N', 'S') + "," +
                    angle(fix.longitude, 3, 'E', 'W') + "," + fixed(fix.speedKnots, 2) + "," +
                    fixed(fix.courseDegrees, 1) + "," + date(utc) + ",,,A");
}

// Fix data: time, position, quality 1 (GPS fix), satellites used, HDOP, altitude above mean
// sea level and the geoid's separation, both in metres; no differential data.
std::string NmeaSentences::gga(const NmeaFix& fix)
{
    const std::tm utc = utcOf(fix.unixSeconds);
    char satellites[8];
    std::snprintf(satellites, sizeof satellites, "%02d", kSatellitesInView);
    return sentence("GPGGA," + timeOfDay(utc) + "," + angle(fix.latitude, 2, 'N', 'S') + "," +
                    angle(fix.longitude, 3, 'E', 'W') + ",1," + satellites + "," + kHdop + "," +
                    fixed(fix.altitudeMsl, 1) + ",M," + kGeoidSeparation + ",M,,");
}
