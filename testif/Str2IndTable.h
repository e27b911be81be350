#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

// The STR2IND table store: the texts of a stack's compressed traces, keyed by trace index,
// loaded from a table file whose first line is its version and second its entry count, then
// one "index,types,format" line per entry. Expanding a compressed trace is one lookup and one
// formatting call; the format comes from the file and is checked against the arguments.
//
// Threads: one store serves the process; it is used only from the trace viewer's data task,
// so it has no lock.
class Str2IndTable {
  public:
    static constexpr int kLoaded = 0;
    static constexpr int kCannotOpen = -1;
    static constexpr int kWrongFormat = -2;
    static constexpr int kIndexMissing = -3;
    static constexpr int kTypesTooLong = -4;
    static constexpr int kNoTable = -5;
    static constexpr int kFormatFault = -6;
    static constexpr int kFormatFailed = -7;

    static constexpr std::size_t kMaxTypesLength = 127;
    // Longest expanded text; longer ones are cut.
    static constexpr std::size_t kMaxTextLength = 65535;

    struct Entry {
        std::string types;
        std::string format;
        bool valid = false;
    };

    // The store the trace viewer uses.
    static Str2IndTable& instance();

    // 0 loaded, or kCannotOpen, kWrongFormat, kTypesTooLong; any previous table is dropped first.
    int loadTable(const std::string& path);
    void unloadTable();
    std::uint32_t loadedVersion() const { return version_; }
    bool hasTable() const { return !noTable_; }
    std::size_t entryCount() const { return entries_.size(); }

    // The text of one compressed trace: 4 bytes of index (little-endian), then the argument
    // bytes. The length of the text, or kIndexMissing, kNoTable, kFormatFault, kFormatFailed.
    int expand(std::string& text, std::string_view compressed) const;

    // The version in the first line of a table file; 0 when unreadable, 0 or not a number.
    static std::uint32_t readTableVersion(const std::string& path);

  private:
    int parse(const std::string& content);

    std::map<std::uint32_t, Entry> entries_;
    std::uint32_t version_ = 0;
    bool noTable_ = true;
};
