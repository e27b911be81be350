#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What kvtexport was asked to do, read from its command line:
//
//   kvtexport [--format long|wide|jsonl|geojson|kml|gpx] [--items NAME[,NAME...]]
//             [--colour-by ITEM] [--from SECONDS] [--to SECONDS] [--output FILE] RECORDING
//
// Item names match an item's full name ("NC_RxLev[2]") or its identifier (all elements of
// "NC_RxLev"). Times are seconds since the start of the recording, both ends included.
// --items selects the items of the value forms; --colour-by names the one item whose values
// and colours a route (geojson, kml, gpx) carries: an identifier, or "id#index" for a vector
// element.
struct ExportOptions {
    enum class Format { LongCsv, WideCsv, JsonLines, GeoJson, Kml, Gpx };
    struct ItemAddress {
        std::string itemId;
        int index = -1;
    };

    Format format = Format::LongCsv;
    std::vector<std::string> items;
    std::optional<ItemAddress> colourBy;
    std::int64_t fromUs = 0;
    std::int64_t toUs = INT64_MAX;
    std::string output; // empty: standard output
    std::string recording;

    // The options, or nullopt with `error` set when the command line is not understood.
    static std::optional<ExportOptions> parse(const std::vector<std::string>& arguments, std::string& error);
    static const char* usage();
    // An item named as --colour-by takes it, or nullopt when the text names none.
    static std::optional<ItemAddress> parseItemAddress(const std::string& text);
    bool isRoute() const
    {
        return format == Format::GeoJson || format == Format::Kml || format == Format::Gpx;
    }
};
