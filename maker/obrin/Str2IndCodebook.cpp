#include "maker/obrin/Str2IndCodebook.h"

#include <charconv>
#include <fstream>
#include <set>
#include <sstream>

namespace {

constexpr std::uint64_t kIndexLimit = 4294967295ULL;

// A whole decimal number (digits only) up to limit.
bool decimal(std::string_view text, std::uint64_t limit, std::uint64_t& value)
{
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    return status == std::errc() && end == text.data() + text.size() && !text.empty() && value <= limit;
}

bool nextLine(std::string_view& rest, std::string_view& line)
{
    if (rest.empty())
        return false;
    const auto end = rest.find('\n');
    line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return true;
}

} // namespace

bool Str2IndCodebook::load(const std::string& path, std::string* error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = "cannot open the table " + path;
        return false;
    }
    std::string content(kMaxFileBytes + 1, '\0');
    file.read(content.data(), static_cast<std::streamsize>(content.size()));
    content.resize(static_cast<std::size_t>(file.gcount()));
    if (content.size() > kMaxFileBytes) {
        *error = "the table " + path + " is larger than 16 MB";
        return false;
    }
    if (!parse(content, error)) {
        *error = "the table " + path + " " + *error;
        return false;
    }
    return true;
}

bool Str2IndCodebook::parse(std::string_view content, std::string* error)
{
    version_ = 0;
    indexes_.clear();
    std::string_view line;
    std::uint64_t version = 0;
    std::uint64_t count = 0;
    if (!nextLine(content, line) || !decimal(line, kIndexLimit, version) || version == 0) {
        *error = "does not begin with a version above 0";
        return false;
    }
    if (!nextLine(content, line) || !decimal(line, kIndexLimit, count) || count == 0) {
        *error = "has no entry count above 0 on its second line";
        return false;
    }
    std::set<std::uint64_t> seen;
    for (int number = 3; nextLine(content, line); ++number) {
        const auto first = line.find(',');
        const auto second = first == std::string_view::npos ? first : line.find(',', first + 1);
        std::uint64_t index = 0;
        if (second == std::string_view::npos || !decimal(line.substr(0, first), kIndexLimit - 1, index) ||
            second - first - 1 > kMaxTypes || !seen.insert(index).second) {
            *error = "has a wrong entry on line " + std::to_string(number);
            indexes_.clear();
            return false;
        }
        indexes_.emplace(std::make_pair(std::string(line.substr(first + 1, second - first - 1)),
                                        std::string(line.substr(second + 1))),
                         static_cast<std::uint32_t>(index));
    }
    version_ = static_cast<std::uint32_t>(version);
    return true;
}

std::optional<std::uint32_t> Str2IndCodebook::find(const std::string& types, const std::string& format) const
{
    const auto found = indexes_.find({types, format});
    if (found == indexes_.end())
        return std::nullopt;
    return found->second;
}
