#include "kvtexport/RecordingExporter.h"

#include "kvtexport/Utf8Sequence.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>

namespace {

// Rows are gathered in a buffer of this size and written in one piece: an ostream call per
// field costs more than the formatting itself.
constexpr std::size_t kFlushBytes = 1 << 16;

// Item keys below this are looked up in a vector rather than a hash map.
constexpr std::int64_t kDirectKeys = 1 << 20;

void appendNumber(std::string& out, std::int64_t number)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, end);
}

// Writes the buffer out when it is full (or always, with `force`); false when the output fails.
bool flush(std::ostream& out, std::string& buffer, bool force = false)
{
    if (buffer.size() >= kFlushBytes || (force && !buffer.empty())) {
        out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        buffer.clear();
    }
    return static_cast<bool>(out);
}

} // namespace

RecordingExporter::RecordingExporter(RecordingReader& reader, const ExportOptions& options)
    : reader_(reader), options_(options)
{
    range_.fromUs = options.fromUs;
    range_.toUs = options.toUs;
}

void RecordingExporter::appendCsvField(std::string& out, std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(text);
        return;
    }
    out += '"';
    for (char character : text) {
        if (character == '"')
            out += '"';
        out += character;
    }
    out += '"';
}

std::string RecordingExporter::csvField(std::string_view text)
{
    std::string field;
    appendCsvField(field, text);
    return field;
}

void RecordingExporter::appendJsonString(std::string& json, std::string_view text)
{
    json += '"';
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte == '"' || byte == '\\') {
            json += '\\';
            json += static_cast<char>(byte);
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            json += escaped;
        } else if (byte < 0x80) {
            json += static_cast<char>(byte);
        } else if (const std::size_t length = utf8SequenceLength(text, at); length > 0) {
            json.append(text.substr(at, length));
            at += length - 1;
        } else {
            // Not UTF-8: the byte is read as Latin-1, so the line stays valid JSON.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            json += escaped;
        }
    }
    json += '"';
}

std::string RecordingExporter::jsonString(std::string_view text)
{
    std::string json;
    appendJsonString(json, text);
    return json;
}

void RecordingExporter::appendSeconds(std::string& out, std::int64_t microseconds)
{
    if (microseconds < 0) {
        // Not in a recording written by KVT; kept readable all the same.
        out += secondsText(microseconds);
        return;
    }
    appendNumber(out, microseconds / 1000000);
    char fraction[6];
    std::int64_t rest = microseconds % 1000000;
    for (int digit = 5; digit >= 0; --digit, rest /= 10)
        fraction[digit] = static_cast<char>('0' + rest % 10);
    out += '.';
    out.append(fraction, sizeof fraction);
}

std::string RecordingExporter::secondsText(std::int64_t microseconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64 ".%06" PRId64, microseconds / 1000000,
                  microseconds % 1000000);
    return text;
}

bool RecordingExporter::write(std::ostream& out)
{
    if (!selectItems())
        return false;
    switch (options_.format) {
    case ExportOptions::Format::LongCsv: return writeLong(out);
    case ExportOptions::Format::WideCsv: return writeWide(out);
    case ExportOptions::Format::JsonLines: return writeJsonLines(out);
    case ExportOptions::Format::GeoJson:
    case ExportOptions::Format::Kml:
    case ExportOptions::Format::Gpx: break; // routes are the RouteExporter's
    }
    return false;
}

bool RecordingExporter::selectItems()
{
    std::vector<RecordingReader::Item> all;
    if (!reader_.items(all))
        return false;
    const std::vector<std::string>& wanted = options_.items;
    for (RecordingReader::Item& item : all) {
        const bool selected = wanted.empty() ||
                              std::find(wanted.begin(), wanted.end(), item.fullName) != wanted.end() ||
                              std::find(wanted.begin(), wanted.end(), item.itemId) != wanted.end();
        if (selected)
            items_.push_back(std::move(item));
    }
    range_.itemKeys.clear();
    for (std::size_t column = 0; column < items_.size(); ++column) {
        const std::int64_t key = items_[column].key;
        range_.itemKeys.push_back(key);
        columns_[key] = column;
        // The item table's keys count up from 1: a plain vector finds them fastest.
        if (key >= 0 && key < kDirectKeys) {
            if (columnByKey_.size() <= static_cast<std::size_t>(key))
                columnByKey_.resize(static_cast<std::size_t>(key) + 1, -1);
            columnByKey_[static_cast<std::size_t>(key)] = static_cast<std::ptrdiff_t>(column);
        }
        std::string prefix;
        appendCsvField(prefix, items_[column].itemId);
        prefix += ',';
        appendNumber(prefix, items_[column].index);
        prefix += ',';
        longPrefixes_.push_back(std::move(prefix));
    }
    // A filter that matches nothing selects nothing (an empty key list would mean all);
    // without a filter the reader need not look at the keys at all.
    if (!wanted.empty() && items_.empty())
        range_.itemKeys.push_back(-1);
    if (wanted.empty())
        range_.itemKeys.clear();
    return true;
}

std::ptrdiff_t RecordingExporter::columnOf(std::int64_t key) const
{
    if (key >= 0 && static_cast<std::size_t>(key) < columnByKey_.size())
        return columnByKey_[static_cast<std::size_t>(key)];
    if (key >= 0 && key < kDirectKeys)
        return -1;
    const auto found = columns_.find(key);
    return found != columns_.end() ? static_cast<std::ptrdiff_t>(found->second) : -1;
}

const RecordingReader::Item* RecordingExporter::itemFor(std::int64_t key) const
{
    const std::ptrdiff_t column = columnOf(key);
    return column >= 0 ? &items_[static_cast<std::size_t>(column)] : nullptr;
}

bool RecordingExporter::writeLong(std::ostream& out)
{
    std::string buffer = "time,item,index,value\n";
    const bool complete =
        reader_.forEachValue(range_, [&](std::int64_t timeUs, std::int64_t key, std::string_view value) {
            const std::ptrdiff_t column = columnOf(key);
            if (column < 0)
                return true;
            appendSeconds(buffer, timeUs);
            buffer += ',';
            buffer += longPrefixes_[static_cast<std::size_t>(column)];
            appendCsvField(buffer, value);
            buffer += '\n';
            return flush(out, buffer);
        });
    // A failing output is the caller's to see on the stream; false only for a damaged file.
    flush(out, buffer, true);
    return complete;
}

bool RecordingExporter::writeJsonLines(std::ostream& out)
{
    std::string buffer;
    const bool complete =
        reader_.forEachValue(range_, [&](std::int64_t timeUs, std::int64_t key, std::string_view value) {
            const RecordingReader::Item* item = itemFor(key);
            if (item == nullptr)
                return true;
            buffer += "{\"t_us\":";
            appendNumber(buffer, timeUs);
            buffer += ",\"time\":";
            appendSeconds(buffer, timeUs);
            buffer += ",\"item\":";
            appendJsonString(buffer, item->itemId);
            buffer += ",\"index\":";
            appendNumber(buffer, item->index);
            buffer += ",\"full_name\":";
            appendJsonString(buffer, item->fullName);
            buffer += ",\"value\":";
            appendJsonString(buffer, value);
            buffer += "}\n";
            return flush(out, buffer);
        });
    // A failing output is the caller's to see on the stream; false only for a damaged file.
    flush(out, buffer, true);
    return complete;
}

bool RecordingExporter::writeWide(std::ostream& out)
{
    std::vector<std::string> latest(items_.size());
    for (std::size_t column = 0; column < items_.size(); ++column) {
        reader_.latestBefore(items_[column].key, range_.fromUs, latest[column]);
        if (!reader_.detail().empty())
            return false;
    }
    std::string buffer = "time";
    for (const RecordingReader::Item& item : items_) {
        buffer += ',';
        appendCsvField(buffer, item.fullName);
    }
    buffer += '\n';
    const auto writeRow = [&](std::int64_t timeUs) {
        appendSeconds(buffer, timeUs);
        for (const std::string& value : latest) {
            buffer += ',';
            appendCsvField(buffer, value);
        }
        buffer += '\n';
        return flush(out, buffer);
    };
    std::int64_t pendingTime = -1;
    const bool complete =
        reader_.forEachValue(range_, [&](std::int64_t timeUs, std::int64_t key, std::string_view value) {
            bool written = true;
            if (pendingTime >= 0 && timeUs != pendingTime)
                written = writeRow(pendingTime);
            pendingTime = timeUs;
            if (const std::ptrdiff_t column = columnOf(key); column >= 0)
                latest[static_cast<std::size_t>(column)] = value;
            return written;
        });
    if (complete && pendingTime >= 0)
        writeRow(pendingTime);
    // A failing output is the caller's to see on the stream; false only for a damaged file.
    flush(out, buffer, true);
    return complete;
}
