#pragma once

#include "kvtexport/ExportOptions.h"
#include "recording/RecordingReader.h"

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>

// Writes the values of an open recording in one of the export forms:
//
// - long CSV: "time,item,index,value", one row per delivery;
// - wide CSV: "time" and one column per item full name, one row per distinct time, each cell
//   the item's latest value (carried forward, also from before the range; empty before the
//   item's first value);
// - JSON Lines: one object per delivery with "t_us", "time", "item", "index", "full_name" and
//   "value".
//
// Times are seconds since the start of the recording with six decimals. CSV follows RFC 4180
// (fields with commas, quotes or line breaks are quoted, quotes doubled); lines end in "\n".
class RecordingExporter {
  public:
    RecordingExporter(RecordingReader& reader, const ExportOptions& options);

    // False when the recording turns out damaged while it is read (reader.detail() says how).
    bool write(std::ostream& out);

    static std::string csvField(std::string_view text);
    static std::string jsonString(std::string_view text);
    static std::string secondsText(std::int64_t microseconds);
    // The same, appended to `out`.
    static void appendCsvField(std::string& out, std::string_view text);
    static void appendJsonString(std::string& out, std::string_view text);
    static void appendSeconds(std::string& out, std::int64_t microseconds);

  private:
    bool selectItems();
    bool writeLong(std::ostream& out);
    bool writeWide(std::ostream& out);
    bool writeJsonLines(std::ostream& out);
    const RecordingReader::Item* itemFor(std::int64_t key) const;
    // The position of the item in items_, or -1 when it is not selected.
    std::ptrdiff_t columnOf(std::int64_t key) const;

    RecordingReader& reader_;
    const ExportOptions& options_;
    std::vector<RecordingReader::Item> items_;              // the selected ones, by identifier and index
    std::unordered_map<std::int64_t, std::size_t> columns_; // item key -> position in items_
    std::vector<std::ptrdiff_t> columnByKey_; // the same for small keys (all KVT writes), -1 unselected
    std::vector<std::string> longPrefixes_;   // per column: "item,index," of the long form
    RecordingReader::Range range_;
};
