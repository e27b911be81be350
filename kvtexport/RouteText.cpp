/*
 * Turns times, numbers and raw text into characters appended to the caller's buffer, and checks
 * and rewrites colours, which it returns. appendIsoTime() keeps the last date it formatted, so it
 * alone needs an object. kmlColour() builds on normalisedColour(), so both accept the same
 * spellings.
 */
#include "kvtexport/RouteText.h"

#include "kvtexport/Utf8Sequence.h"

#include <charconv>
#include <cstdio>
#include <ctime>

namespace {

bool isHexDigit(char character)
{
    return (character >= '0' && character <= '9') || (character >= 'a' && character <= 'f') ||
           (character >= 'A' && character <= 'F');
}

// Two bytes cover 0x80 to 0xFF: 0xE9 becomes 0xC3 0xA9.
void appendLatin1(std::string& out, unsigned char byte)
{
    out += static_cast<char>(0xC0 | (byte >> 6));
    out += static_cast<char>(0x80 | (byte & 0x3F));
}

} // namespace

void RouteText::appendIsoTime(std::string& out, std::int64_t unixUs)
{
    constexpr std::int64_t kDayUs = std::int64_t{86400} * 1000000;
    std::int64_t day = unixUs / kDayUs;
    std::int64_t withinDayUs = unixUs % kDayUs;
    // Division truncates toward zero, so a time before 1970 has to move to the day below: -1
    // becomes day -1 and 86399999999, written 1969-12-31T23:59:59.999Z.
    if (withinDayUs < 0) {
        withinDayUs += kDayUs;
        --day;
    }
    // The initial INT64_MIN cannot result from dividing by kDayUs, so the first call fills the
    // date.
    if (day != cachedDay_) {
        const std::time_t wall = static_cast<std::time_t>(day * 86400);
        std::tm utc{};
        gmtime_r(&wall, &utc);
        std::snprintf(cachedDate_, sizeof cachedDate_, "%04d-%02d-%02dT", utc.tm_year + 1900, utc.tm_mon + 1,
                      utc.tm_mday);
        cachedDay_ = day;
    }
    out += cachedDate_;
    const auto milliseconds = static_cast<int>(withinDayUs / 1000);
    const int seconds = milliseconds / 1000;
    const int fields[] = {seconds / 3600, seconds / 60 % 60, seconds % 60};
    char clock[13] = {'0', '0', ':', '0', '0', ':', '0', '0', '.', '0', '0', '0', 'Z'};
    for (int field = 0; field < 3; ++field) {
        clock[field * 3] = static_cast<char>('0' + fields[field] / 10);
        clock[field * 3 + 1] = static_cast<char>('0' + fields[field] % 10);
    }
    const int milli = milliseconds % 1000;
    clock[9] = static_cast<char>('0' + milli / 100);
    clock[10] = static_cast<char>('0' + milli / 10 % 10);
    clock[11] = static_cast<char>('0' + milli % 10);
    // clock has no closing NUL, hence the explicit size.
    out.append(clock, sizeof clock);
}

void RouteText::appendNumber(std::string& out, double number)
{
    // The shortest form of a double takes at most 24 characters, so to_chars cannot run out of
    // room.
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, end);
}

void RouteText::appendXml(std::string& out, std::string_view text)
{
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        // continue goes on with the next byte, break with the tests below.
        switch (byte) {
        case '&': out += "&amp;"; continue;
        case '<': out += "&lt;"; continue;
        case '>': out += "&gt;"; continue;
        case '"': out += "&quot;"; continue;
        case '\'': out += "&apos;"; continue;
        default: break;
        }
        if (byte == '\t' || byte == '\n' || byte == '\r' || (byte >= 0x20 && byte < 0x80)) {
            out += static_cast<char>(byte);
        } else if (byte < 0x80) {
            // XML 1.0 cannot carry these control bytes at all: the replacement character stands in.
            out += "\xEF\xBF\xBD";
        } else if (const std::size_t length = utf8SequenceLength(text, at); length > 0) {
            out.append(text.substr(at, length));
            // The loop's own ++at steps over the last byte.
            at += length - 1;
        } else {
            // One byte is used up, so a sequence that starts at the next one is still found.
            appendLatin1(out, byte);
        }
    }
}

std::string RouteText::normalisedColour(std::string_view rgb)
{
    if (rgb.size() != 7 || rgb[0] != '#')
        return {};
    std::string colour(rgb);
    for (std::size_t at = 1; at < colour.size(); ++at) {
        if (!isHexDigit(colour[at]))
            return {};
        if (colour[at] >= 'A' && colour[at] <= 'F')
            colour[at] = static_cast<char>(colour[at] - 'A' + 'a');
    }
    return colour;
}

std::string RouteText::kmlColour(std::string_view rgb)
{
    // Text that is no colour comes out opaque white.
    const std::string colour = normalisedColour(rgb);
    if (colour.empty())
        return "ffffffff";
    // The pairs swap ends: "#112233" becomes "ff332211".
    return "ff" + colour.substr(5, 2) + colour.substr(3, 2) + colour.substr(1, 2);
}
