#include "kvtexport/RecordingExporter.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace {

// The length of the UTF-8 sequence that starts text[at], or 0 when none starts there.
std::size_t utf8SequenceLength(const std::string& text, std::size_t at)
{
    const auto byte = static_cast<unsigned char>(text[at]);
    std::size_t length = byte >= 0xF0 && byte <= 0xF4  ? 4
                         : byte >= 0xE0                ? 3
                         : byte >= 0xC2 && byte < 0xE0 ? 2
                                                       : 0;
    if (length == 0 || at + length > text.size())
        return 0;
    for (std::size_t next = 1; next < length; ++next) {
        if ((static_cast<unsigned char>(text[at + next]) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

} // namespace

RecordingExporter::RecordingExporter(RecordingReader& reader, const ExportOptions& options)
    : reader_(reader), options_(options)
{
    range_.fromUs = options.fromUs;
    range_.toUs = options.toUs;
}

std::string RecordingExporter::csvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char character : text) {
        if (character == '"')
            quoted += '"';
        quoted += character;
    }
    return quoted + "\"";
}

std::string RecordingExporter::jsonString(const std::string& text)
{
    std::string json = "\"";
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
            json.append(text, at, length);
            at += length - 1;
        } else {
            // Not UTF-8: the byte is read as Latin-1, so the line stays valid JSON.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            json += escaped;
        }
    }
    return json + "\"";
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
        range_.itemKeys.push_back(items_[column].key);
        columns_[items_[column].key] = column;
    }
    // A filter that matches nothing selects nothing (an empty key list would mean all).
    if (!wanted.empty() && items_.empty())
        range_.itemKeys.push_back(-1);
    return true;
}

std::ptrdiff_t RecordingExporter::columnOf(std::int64_t key) const
{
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
    out << "time,item,index,value\n";
    return reader_.forEachValue(range_, [&](std::int64_t timeUs, std::int64_t key, const std::string& value) {
        if (const RecordingReader::Item* item = itemFor(key))
            out << secondsText(timeUs) << ',' << csvField(item->itemId) << ',' << item->index << ','
                << csvField(value) << '\n';
        return static_cast<bool>(out);
    });
}

bool RecordingExporter::writeJsonLines(std::ostream& out)
{
    return reader_.forEachValue(range_, [&](std::int64_t timeUs, std::int64_t key, const std::string& value) {
        if (const RecordingReader::Item* item = itemFor(key))
            out << "{\"t_us\":" << timeUs << ",\"time\":" << secondsText(timeUs)
                << ",\"item\":" << jsonString(item->itemId) << ",\"index\":" << item->index
                << ",\"full_name\":" << jsonString(item->fullName) << ",\"value\":" << jsonString(value)
                << "}\n";
        return static_cast<bool>(out);
    });
}

bool RecordingExporter::writeWide(std::ostream& out)
{
    std::vector<std::string> latest(items_.size());
    for (std::size_t column = 0; column < items_.size(); ++column) {
        reader_.latestBefore(items_[column].key, range_.fromUs, latest[column]);
        if (!reader_.detail().empty())
            return false;
    }
    out << "time";
    for (const RecordingReader::Item& item : items_)
        out << ',' << csvField(item.fullName);
    out << '\n';
    const auto writeRow = [&](std::int64_t timeUs) {
        out << secondsText(timeUs);
        for (const std::string& value : latest)
            out << ',' << csvField(value);
        out << '\n';
    };
    std::int64_t pendingTime = -1;
    const bool complete =
        reader_.forEachValue(range_, [&](std::int64_t timeUs, std::int64_t key, const std::string& value) {
            if (pendingTime >= 0 && timeUs != pendingTime)
                writeRow(pendingTime);
            pendingTime = timeUs;
            if (const std::ptrdiff_t column = columnOf(key); column >= 0)
                latest[static_cast<std::size_t>(column)] = value;
            return static_cast<bool>(out);
        });
    if (complete && pendingTime >= 0)
        writeRow(pendingTime);
    return complete;
}
