/*
 * Reads the kvtexport command line into an ExportOptions value, or gives the reason why it cannot.
 * parse steps through the arguments, taking each option together with the value after it, and
 * hands values that need decoding to small helpers. A repeated option replaces its earlier value.
 * Checks that involve more than one option wait until the loop is over, so the options may come in
 * any order.
 */
#include "kvtexport/ExportOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

bool parseSeconds(const std::string& text, std::int64_t& microseconds)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old value has to
    // be removed first.
    errno = 0;
    const double seconds = std::strtod(text.c_str(), &end);
    // The test of end rejects trailing text such as "5s", and isfinite rejects the "inf" and "nan"
    // that strtod accepts. The upper limit keeps the product below within 64 bits: 9.2e12 seconds
    // are 9.2e18 microseconds, just under the maximum of about 9.22e18. A value of 1.5 becomes
    // 1500000.
    if (errno != 0 || *end != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds > 9.2e12)
        return false;
    microseconds = static_cast<std::int64_t>(std::llround(seconds * 1e6));
    return true;
}

std::vector<std::string> splitNames(const std::string& list)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = list.find(',', start);
        const std::size_t end = comma == std::string::npos ? list.size() : comma;
        // Empty names are dropped, so "A,,B" gives A and B. A list of nothing but commas gives no
        // names, which is the same as leaving out --items.
        if (end > start)
            names.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

bool parseFormat(const std::string& text, ExportOptions::Format& format)
{
    if (text == "long")
        format = ExportOptions::Format::LongCsv;
    else if (text == "wide")
        format = ExportOptions::Format::WideCsv;
    else if (text == "jsonl")
        format = ExportOptions::Format::JsonLines;
    else if (text == "geojson")
        format = ExportOptions::Format::GeoJson;
    else if (text == "kml")
        format = ExportOptions::Format::Kml;
    else if (text == "gpx")
        format = ExportOptions::Format::Gpx;
    else
        return false;
    return true;
}

// The options that only one kind of export understands; empty when they fit the format.
std::string mismatchedOption(const ExportOptions& options)
{
    if (options.isRoute() && !options.items.empty())
        return "--items does not apply to a route (geojson, kml, gpx); use --colour-by";
    if (!options.isRoute() && options.colourBy)
        return "--colour-by applies to a route only (geojson, kml, gpx)";
    return {};
}

} // namespace

const char* ExportOptions::usage()
{
    return "usage: kvtexport [--format long|wide|jsonl|geojson|kml|gpx] [--items NAME[,NAME...]]\n"
           "                 [--colour-by ITEM] [--from SECONDS] [--to SECONDS] [--output FILE]\n"
           "                 RECORDING\n";
}

std::optional<ExportOptions::ItemAddress> ExportOptions::parseItemAddress(const std::string& text)
{
    // The last '#' is the separator, so an identifier may contain one itself: "a#b#2" is element 2
    // of "a#b". Without any '#' the index stays -1.
    const std::size_t hash = text.rfind('#');
    if (hash == std::string::npos)
        return text.empty() ? std::nullopt : std::optional<ItemAddress>(ItemAddress{text, -1});
    const std::string digits = text.substr(hash + 1);
    // Nine digits at most keep the number within an int, so stoi below cannot throw for its size.
    // Both "#2" and "a#" are refused.
    if (hash == 0 || digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return ItemAddress{text.substr(0, hash), std::stoi(digits)};
}

std::optional<ExportOptions> ExportOptions::parse(const std::vector<std::string>& arguments,
                                                  std::string& error)
{
    ExportOptions options;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        // Only a leading "--" marks an option; a word such as "-x" is taken as the recording.
        if (argument.rfind("--", 0) != 0) {
            if (!options.recording.empty()) {
                error = "more than one recording given";
                return std::nullopt;
            }
            options.recording = argument;
            continue;
        }
        // This comes before the name is looked at, so an unknown option in last place is reported
        // as needing a value.
        if (at + 1 >= arguments.size()) {
            error = argument + " needs a value";
            return std::nullopt;
        }
        // The increment steps over the value, which is accepted as it stands even if it begins
        // with dashes.
        const std::string& value = arguments[++at];
        bool understood = true;
        if (argument == "--format")
            understood = parseFormat(value, options.format);
        else if (argument == "--items")
            options.items = splitNames(value);
        else if (argument == "--colour-by")
            understood = (options.colourBy = parseItemAddress(value)).has_value();
        else if (argument == "--from")
            understood = parseSeconds(value, options.fromUs);
        else if (argument == "--to")
            understood = parseSeconds(value, options.toUs);
        else if (argument == "--output")
            options.output = value;
        else {
            error = "unknown option " + argument;
            return std::nullopt;
        }
        if (!understood) {
            error = "bad value for " + argument + ": " + value;
            return std::nullopt;
        }
    }
    if (options.recording.empty()) {
        error = "no recording given";
        return std::nullopt;
    }
    // Equal times pass, as both ends belong to the range.
    if (options.fromUs > options.toUs) {
        error = "--from is after --to";
        return std::nullopt;
    }
    // The assignment also clears the caller's error text when the options fit together.
    if (error = mismatchedOption(options); !error.empty())
        return std::nullopt;
    return options;
}
