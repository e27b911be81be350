#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The small texts a route is written with, appended to a buffer: times, numbers, colours and
// XML character data.
class RouteText {
  public:
    // ISO 8601 UTC with milliseconds (cut, not rounded), e.g. "2026-12-18T07:01:22.125Z".
    void appendIsoTime(std::string& out, std::int64_t unixUs);
    // The shortest text that reads back as the same double ("48.1234567", "512.3", "3").
    static void appendNumber(std::string& out, double number);
    // Text with &, <, > and quotes escaped, and the bytes XML 1.0 cannot hold (control bytes,
    // bytes that are not UTF-8) written as the Latin-1 characters they would be.
    static void appendXml(std::string& out, std::string_view text);
    // "#rrggbb" in lower case, or the empty text when `rgb` is not such a colour.
    static std::string normalisedColour(std::string_view rgb);
    // KML's aabbggrr, opaque, from "#rrggbb".
    static std::string kmlColour(std::string_view rgb);

  private:
    // Most times of a route fall on the same day as the one before: its date is kept.
    std::int64_t cachedDay_ = INT64_MIN;
    char cachedDate_[32] = {};
};
