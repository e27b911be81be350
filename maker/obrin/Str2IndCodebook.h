#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The server's side of an STR2IND table: which index stands for which trace format, so that
// a trace can go out as its index and argument bytes. The file is a table as viewers read it:
// the version, the entry count, then "index,types,format" lines (LF or CR LF).
//
// Not thread-safe; the server loads it once and then only reads it.
class Str2IndCodebook {
  public:
    static constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;
    static constexpr std::size_t kMaxTypes = 127;

    // False with *error set when the file cannot be read or is not a table.
    bool load(const std::string& path, std::string* error);
    bool parse(std::string_view content, std::string* error);

    std::uint32_t version() const { return version_; }
    // The index of the entry with exactly these types and format.
    std::optional<std::uint32_t> find(const std::string& types, const std::string& format) const;

  private:
    std::uint32_t version_ = 0;
    std::map<std::pair<std::string, std::string>, std::uint32_t> indexes_;
};
