/*
 * Reads a table file into a map from trace index to argument types and format, and turns
 * compressed traces back into text with it. Loading empties the store, parses straight into it,
 * and empties it again on failure, so a half-read table is never used. Expanding looks up the
 * index, cuts the argument bytes up by the type letters and hands the result to the formatter. All
 * numbers in the file go through one saturating reader, so a range check is enough to refuse
 * oversized ones.
 */
#include "testif/Str2IndTable.h"

#include "pcowire/ConfigFileIo.h"
#include "pcowire/TraceFormatter.h"

#include <cstring>
#include <vector>

namespace {

// Versions and counts may equal this limit, while an index must stay below it.
constexpr std::uint64_t kIndexLimit = 4294967295ULL;
constexpr std::size_t kVersionLineBytes = 64;

// Leading decimal digits after blanks, as the C conversions read them; none gives 0. Values
// beyond 64 bits saturate so that range checks still see them as too large.
std::uint64_t decimalOf(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    std::uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const std::uint64_t digit = static_cast<std::uint64_t>(text[i] - '0');
        // The division tests for overflow before it happens: after 1844674407370955161 a digit 5
        // still fits exactly, a 6 saturates. A saturated value stays so, whatever digits follow.
        value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : value * 10 + digit;
    }
    return value;
}

// Hands out views into the content, which must outlive both the reader and its lines.
class LineReader {
  public:
    explicit LineReader(std::string_view content) : content_(content) {}

    bool next(std::string_view& line)
    {
        // A newline at the very end gives no extra line, but an empty line in the middle is
        // returned, and parse refuses it for having no comma.
        if (pos_ >= content_.size())
            return false;
        auto end = content_.find('\n', pos_);
        if (end == std::string_view::npos)
            end = content_.size();
        line = content_.substr(pos_, end - pos_);
        pos_ = end + 1;
        // Files with CR LF line ends would otherwise keep a stray '\r' at the end of each format.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return true;
    }

  private:
    std::string_view content_;
    std::size_t pos_ = 0;
};

std::uint32_t littleEndian32(const unsigned char* bytes)
{
    // Bytes 2A 01 00 00 give 298. Widening before the shift keeps a top byte of 0x80 or more out
    // of the sign bit of an int. Callers check that four bytes are there.
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Takes the arguments the type letters ask for from the argument bytes; false when the bytes
// run out first (nothing beyond them is read).
bool collectArguments(std::string_view types, std::string_view bytes, std::vector<TraceArgument>& arguments)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t pos = 0;
    for (const char letter : types) {
        TraceArgument argument;
        // Each case checks left before it moves pos, so pos never passes the end and this
        // subtraction cannot wrap.
        const std::size_t left = bytes.size() - pos;
        switch (letter) {
        case 'i':
        case 'p':
        case '*':
            if (left < 4)
                return false;
            argument.integer = littleEndian32(data + pos);
            pos += 4;
            break;
        case 'c':
            if (left < 1)
                return false;
            argument.integer = data[pos];
            pos += 1;
            break;
        case 'd':
            if (left < 8)
                return false;
            argument.kind = TraceArgument::Kind::Real;
            // The value may start at any offset, so it is copied rather than read through a cast
            // pointer. Unlike the integers, it is taken in the host's byte order.
            std::memcpy(&argument.real, data + pos, sizeof argument.real);
            pos += 8;
            break;
        case 's': {
            // The search for the NUL is bounded by left, so a text without its end is refused
            // instead of read past.
            const auto* end = static_cast<const unsigned char*>(std::memchr(data + pos, 0, left));
            if (end == nullptr)
                return false;
            argument.kind = TraceArgument::Kind::Text;
            argument.text = bytes.substr(pos, static_cast<std::size_t>(end - (data + pos)));
            // The NUL is consumed too; an empty text takes one byte.
            pos += argument.text.size() + 1;
            break;
        }
        // Other letters consume no bytes and add no argument.
        default: continue;
        }
        arguments.push_back(argument);
    }
    // Bytes left over after the last letter are accepted and ignored.
    return true;
}

} // namespace

Str2IndTable& Str2IndTable::instance()
{
    static Str2IndTable table;
    return table;
}

int Str2IndTable::loadTable(const std::string& path)
{
    // Needed before parsing: parse refuses an index already in the map, so loading the same file
    // twice would fail without it.
    unloadTable();
    std::string content;
    if (!ConfigFileIo::readRegularFile(path, content))
        return kCannotOpen;
    const int result = parse(content);
    if (result != kLoaded) {
        // parse may already have set the version and stored entries before it met the bad line.
        unloadTable();
        return result;
    }
    noTable_ = false;
    return kLoaded;
}

int Str2IndTable::parse(const std::string& content)
{
    LineReader lines(content);
    std::string_view line;
    if (!lines.next(line))
        return kWrongFormat;
    const std::uint64_t version = decimalOf(line);
    if (version == 0 || version > kIndexLimit)
        return kWrongFormat;
    version_ = static_cast<std::uint32_t>(version);
    if (!lines.next(line))
        return kWrongFormat;
    const std::uint64_t count = decimalOf(line);
    if (count == 0 || count > kIndexLimit)
        return kWrongFormat;

    while (lines.next(line)) {
        const auto firstComma = line.find(',');
        if (firstComma == std::string_view::npos)
            return kWrongFormat;
        const std::uint64_t index = decimalOf(line.substr(0, firstComma));
        // Text without digits reads as index 0, so it passes here and collides with a real entry 0
        // below.
        if (index >= kIndexLimit)
            return kWrongFormat;
        // Only the first two commas separate fields: "7,is,a, %d, %s" has types "is" and format
        // "a, %d, %s".
        const auto secondComma = line.find(',', firstComma + 1);
        if (secondComma == std::string_view::npos)
            return kWrongFormat;
        const std::string_view types = line.substr(firstComma + 1, secondComma - firstComma - 1);
        if (types.size() > kMaxTypesLength)
            return kTypesTooLong;
        Entry entry{std::string(types), std::string(line.substr(secondComma + 1)), true};
        // emplace leaves an existing entry alone and reports false, so a duplicate index rejects
        // the whole table.
        if (!entries_.emplace(static_cast<std::uint32_t>(index), std::move(entry)).second)
            return kWrongFormat;
    }
    return kLoaded;
}

void Str2IndTable::unloadTable()
{
    entries_.clear();
    version_ = 0;
    noTable_ = true;
}

int Str2IndTable::expand(std::string& text, std::string_view compressed) const
{
    text.clear();
    if (noTable_)
        return kNoTable;
    // The index needs all four bytes; this check also covers the fixed skip of four below.
    if (compressed.size() < 4)
        return kIndexMissing;
    const auto found =
        entries_.find(littleEndian32(reinterpret_cast<const unsigned char*>(compressed.data())));
    if (found == entries_.end() || !found->second.valid)
        return kIndexMissing;
    const Entry& entry = found->second;

    std::vector<TraceArgument> arguments;
    if (!collectArguments(entry.types, compressed.substr(4), arguments))
        return kFormatFault;
    switch (TraceFormatter::format(text, entry.format, arguments, kMaxTextLength)) {
    // Text lengths are zero or more and the failure codes negative, so a caller can tell them
    // apart by sign; an empty text counts as success.
    case TraceFormatter::Status::Ok: return static_cast<int>(text.size());
    case TraceFormatter::Status::ArgumentFault: text.clear(); return kFormatFault;
    case TraceFormatter::Status::Malformed: text.clear(); return kFormatFailed;
    }
    return kFormatFailed;
}

std::uint32_t Str2IndTable::readTableVersion(const std::string& path)
{
    std::string head;
    if (!ConfigFileIo::readRegularFile(path, head, kVersionLineBytes))
        return 0;
    std::string_view line;
    LineReader lines(head);
    if (!lines.next(line))
        return 0;
    const std::uint64_t version = decimalOf(line);
    // Too large a version becomes 0, the same answer as for an unreadable file, because parse
    // would refuse that table anyway.
    return version > kIndexLimit ? 0 : static_cast<std::uint32_t>(version);
}
