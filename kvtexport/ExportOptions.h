#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What kvtexport was asked to do, read from its command line:
//
//   kvtexport [--format long|wide|jsonl] [--items NAME[,NAME...]] [--from SECONDS]
//             [--to SECONDS] [--output FILE] RECORDING
//
// Item names match an item's full name ("NC_RxLev[2]") or its identifier (all elements of
// "NC_RxLev"). Times are seconds since the start of the recording, both ends included.
struct ExportOptions {
    enum class Format { LongCsv, WideCsv, JsonLines };

    Format format = Format::LongCsv;
    std::vector<std::string> items;
    std::int64_t fromUs = 0;
    std::int64_t toUs = INT64_MAX;
    std::string output; // empty: standard output
    std::string recording;

    // The options, or nullopt with `error` set when the command line is not understood.
    static std::optional<ExportOptions> parse(const std::vector<std::string>& arguments, std::string& error);
    static const char* usage();
};
