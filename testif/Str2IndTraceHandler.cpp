/*
 * Replaces incoming STR2IND traces by readable text built up in statusText_. A version
 * announcement searches for the matching table and loads it; compressed traces are then expanded
 * with it until one fails. A failure drops the table and its version, describes the raw arguments
 * as well as it can without type letters, and now and then asks the stack for its version again,
 * whose announcement starts the next search. The text is cleared at the start of each outcome,
 * because the append helpers only add to it.
 */
#include "testif/Str2IndTraceHandler.h"

#include "platform/TextFormat.h"

#include "pcowire/TraceViewerConfig.h"
#include "testif/Str2IndHexDump.h"
#include "testif/Str2IndSearch.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace {

constexpr const char* kNotBuiltText = "STR2IND: current stack was not built using str2ind";
constexpr const char* kSearchingText = "Searching for correct str2ind-table ...";
constexpr const char* kNoTableForVersionText = "STR2IND: ERROR - no table for version %lu found ;-(";
constexpr const char* kPathMissingText = "STR2IND: ERROR - specified path does not exist ;-(";
constexpr const char* kLoadedText = "STR2IND: table %s for version %lu loaded ;-)";
constexpr const char* kNoTableLoadedText =
    "ERROR: Trace decompression on index %lu failed - no STR2IND table loaded !";
constexpr int kLongestPlainZeroRun = 8;

struct LoadFailureRow {
    int result;
    const char* text; // %s = the table's path
};

// The texts are used as printf formats with the path as sole argument, so a new row may hold one
// %s and no other conversion.
constexpr LoadFailureRow kLoadFailures[] = {
    {Str2IndTable::kCannotOpen, "STR2IND: ERROR - table %s not found ;-("},
    {Str2IndTable::kWrongFormat, "STR2IND: ERROR - table %s contains wrong format ;-("},
    {Str2IndTable::kTypesTooLong, "STR2IND: ERROR - param count out of bounds in table %s ;-("},
};
constexpr const char* kOtherLoadFailureText = "STR2IND: ERROR - could not load table %s ;-(";

struct ExpandFailureRow {
    int result;
    const char* text; // %lu = the trace index
};

// These formats receive one unsigned long, so %lu is the conversion a row may hold.
constexpr ExpandFailureRow kExpandFailures[] = {
    {Str2IndTable::kIndexMissing,
     "ERROR: Trace decompression on index %lu failed - STR2IND-index out of bounds !"},
    {Str2IndTable::kNoTable, "ERROR: Trace decompression on index %lu failed - STR2IND not initialised !"},
    {Str2IndTable::kFormatFault,
     "ERROR: Trace decompression on index %lu failed - STR2IND internal error (access violation) !"},
    {Str2IndTable::kFormatFailed,
     "ERROR: Trace decompression on index %lu failed - STR2IND internal error (sprintf() problem?) !"},
};
constexpr const char* kOtherExpandFailureText =
    "ERROR: Trace decompression on index %lu failed - wrong STR2IND table loaded !";

std::int64_t steadySeconds()
{
    // The steady clock is not moved by changes to the system time, which would upset the request
    // interval.
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The decimal number after the "&", read as strtoul reads it; larger than 32 bits saturates.
std::uint32_t announcedVersion(std::string_view text)
{
    // substr throws when the start lies beyond the end, hence the min for an empty text. The copy
    // gives strtoull its terminating NUL.
    const std::string digits(text.substr(std::min<std::size_t>(1, text.size())));
    const unsigned long long value = std::strtoull(digits.c_str(), nullptr, 10);
    return value > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(value);
}

// A trace too short for its 4 index bytes reads the missing ones as zero.
std::uint32_t indexOf(std::string_view compressed)
{
    std::uint32_t index = 0;
    for (std::size_t i = 0; i < 4 && i < compressed.size(); ++i)
        index |= static_cast<std::uint32_t>(static_cast<unsigned char>(compressed[i])) << (8 * i);
    return index;
}

bool isDirectory(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A guess from four bytes: one control character, blank or byte from 0x80 up makes them a number.
// "ABCD" is text, while 05 00 00 00, and also "to b", count as numeric.
bool looksNumeric(std::string_view four)
{
    for (const char c : four) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x80)
            return true;
    }
    return false;
}

} // namespace

// lastVersionRequest_ calls clock_, so clock_ must stay declared before it. Starting from the
// current time holds the first request back for a full interval.
Str2IndTraceHandler::Str2IndTraceHandler(Str2IndViewer& viewer, Str2IndTable& table, Clock clock)
    : viewer_(viewer), table_(table), clock_(clock ? std::move(clock) : Clock(steadySeconds)),
      lastVersionRequest_(clock_())
{
}

Str2IndTraceHandler::~Str2IndTraceHandler()
{
    searchAllowed_.store(false);
    // The table belongs to the caller and lives on, so it is emptied here rather than left loaded.
    table_.unloadTable();
}

void Str2IndTraceHandler::setStr2IndPath(const std::string& path)
{
    std::lock_guard lock(pathLock_);
    str2indPath_ = path.substr(0, TraceViewerConfig::kMaxStr2IndPathLength);
}

std::string Str2IndTraceHandler::str2indPath() const
{
    std::lock_guard lock(pathLock_);
    return str2indPath_;
}

bool Str2IndTraceHandler::onVersionAnnouncement(std::string_view text)
{
    tableVersion_ = announcedVersion(text);
    // A repeated announcement is dropped only while a table is in use; after a failed search or
    // load the same version is tried again.
    if (tableState_ != kNoTableState) {
        if (tableVersion_ == table_.loadedVersion())
            return false;
        table_.unloadTable();
        tableState_ = kNoTableState;
    }
    statusText_.clear();
    // Version 0 must not reach the search, where it would match files whose version cannot be
    // read.
    if (tableVersion_ == 0)
        appendText(kNotBuiltText);
    else
        searchAndLoad();
    return true;
}

void Str2IndTraceHandler::searchAndLoad()
{
    tableState_ = kSearchingState;
    // Set before the search, so a cancelSearch call arriving from now on is kept; an earlier one
    // is overwritten.
    searchAllowed_.store(true);
    viewer_.showStatus(kSearchingText);
    // str2indPath() returns a copy made under the lock, so the path can be changed during a long
    // search without either side waiting.
    const std::string directory = TraceViewerConfig::nativePath(str2indPath());
    std::string path;
    const bool found = Str2IndSearch::findTableTwoPasses(searchAllowed_, directory, tableVersion_, path);
    // Set before the outcome is known, so each early return below leaves the state without a
    // table.
    tableState_ = kNoTableState;
    if (!found) {
        // A cancelled search arrives here too and is reported like one that found nothing.
        if (isDirectory(directory))
            appendFormatted(kNoTableForVersionText, static_cast<unsigned long>(tableVersion_));
        else
            appendText(kPathMissingText);
        return;
    }
    const int result = table_.loadTable(path);
    if (result == Str2IndTable::kLoaded) {
        appendFormatted(kLoadedText, path.c_str(), static_cast<unsigned long>(tableVersion_));
        tableState_ = kLoadedState;
        return;
    }
    // Stays in place when no row matches the result.
    const char* text = kOtherLoadFailureText;
    for (const LoadFailureRow& row : kLoadFailures)
        if (row.result == result)
            text = row.text;
    appendFormatted(text, path.c_str());
}

void Str2IndTraceHandler::onCompressedTrace(std::string_view text)
{
    const std::string_view compressed = text.substr(std::min<std::size_t>(1, text.size()));
    if (tableState_ != kNoTableState) {
        // expand writes straight into statusText_, so success needs nothing more.
        const int result = table_.expand(statusText_, compressed);
        if (result >= 0)
            return;
        describeFailure(result, indexOf(compressed));
        // Dropping the table and the state lets the next announcement load again, even for the
        // same version.
        table_.unloadTable();
        tableState_ = kNoTableState;
        tableVersion_ = 0;
    } else {
        statusText_.clear();
        appendFormatted(kNoTableLoadedText, static_cast<unsigned long>(indexOf(compressed)));
    }
    // Four bytes or fewer hold no more than the index, so there is nothing to list.
    if (compressed.size() > 4)
        describeArguments(compressed.substr(4));
    const std::int64_t now = clock_();
    // Reached only by traces that could not be expanded. With whole seconds and an interval of 10,
    // a request goes out at a difference of 11 or more.
    if (now - lastVersionRequest_ > kVersionRequestInterval) {
        lastVersionRequest_ = now;
        requestTableVersion();
    }
}

void Str2IndTraceHandler::describeFailure(int result, std::uint32_t index)
{
    const char* text = kOtherExpandFailureText;
    for (const ExpandFailureRow& row : kExpandFailures)
        if (row.result == result)
            text = row.text;
    statusText_.clear();
    appendFormatted(text, static_cast<unsigned long>(index));
}

void Str2IndTraceHandler::describeArguments(std::string_view bytes)
{
    appendText(" PARAMS:");
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t left = bytes.size() - pos;
        if (left >= 4 && looksNumeric(bytes.substr(pos, 4))) {
            const std::uint32_t value = indexOf(bytes.substr(pos, 4));
            // Values below 65536 are shown as integers and larger ones as pointers: 05 00 00 00
            // gives int:5, and 00 10 34 12 gives ptr:0x12341000.
            if (bytes[pos + 2] == 0 && bytes[pos + 3] == 0)
                appendFormatted(" int:%lu", static_cast<unsigned long>(value));
            else
                appendFormatted(" ptr:0x%08X", value);
            pos += 4;
            continue;
        }
        // Also takes the last one to three bytes, whatever they hold. Without a NUL the text runs
        // to the end; otherwise pos moves past the NUL, so the loop advances even on an empty
        // string.
        const std::size_t nul = bytes.find('\0', pos);
        const std::size_t end = nul == std::string_view::npos ? bytes.size() : nul;
        appendText(" string:\"");
        appendText(bytes.substr(pos, end - pos));
        appendText("\"");
        pos = nul == std::string_view::npos ? bytes.size() : nul + 1;
    }
    appendText(" - hexdump: ");
    std::string dump;
    // appendText keeps statusText_ within the limit, so the size is at least 1. With 200
    // characters used it is 65336, and a dump shorter than that fits whole.
    Str2IndHexDump::hexDump(bytes, dump, Str2IndTable::kMaxTextLength + 1 - statusText_.size(), false,
                            kLongestPlainZeroRun);
    appendText(dump);
}

void Str2IndTraceHandler::requestTableVersion()
{
    viewer_.postPrimitive(kVersionRequestEntity, kVersionRequestText);
}

void Str2IndTraceHandler::appendFormatted(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    appendText(TextFormat::vformat(Str2IndTable::kMaxTextLength + 1, format, arguments));
    va_end(arguments);
}

void Str2IndTraceHandler::appendText(std::string_view text)
{
    // The min keeps the unsigned subtraction from wrapping should the text already be longer than
    // the limit; room is then 0.
    const std::size_t room =
        Str2IndTable::kMaxTextLength - std::min(statusText_.size(), Str2IndTable::kMaxTextLength);
    statusText_.append(text.substr(0, room));
}
