/*
 * Holds the program's fixed texts and looks them up by id. format() takes its pattern from load()
 * and walks it once, copying characters and putting arguments in place of numbered placeholders.
 * An inserted argument is not scanned again, so a %1 inside a file name stays as it is.
 */
#include "res/StringTable.h"

#include <array>
#include <utility>

namespace {

struct StringEntry {
    unsigned id;
    const char* text;
};

constexpr std::array kStringEntries{
    StringEntry{IDS_GUI_PARSE_ERROR, "Error Parsing Gui Description file: %1, [%2]"},
    StringEntry{IDS_INI_LOAD_ERROR, "Error while loading ini file [%1] "},
    StringEntry{IDS_UNKNOWN_ERROR, "Unknown error %d (0x%08x)"},
    StringEntry{IDS_LOG_ENTRIES_DELETED,
                "Entries have been deleted from log window (%d) (but not from Log File)"},
    StringEntry{IDS_LOG_FILE_FILTER, "Log files (*.log)|*.log|"},
    StringEntry{IDS_SAVE_TRACE_LOG, "Save Trace Log"},
    StringEntry{IDS_SAVE_TRACE_LOG_AS, "Save Trace Log As"},
    StringEntry{IDS_LOG_FILE_OPEN_FAILED, "Trace Log file open failed"},
    StringEntry{IDS_HISTORY_TITLE, "History"},
    StringEntry{IDS_UNKNOWN_BACKEND_MODEL,
                "Unknown Value for \"BackendModel\" [%1] in KVT.ini file\nmust be one of:\n"
                "Simulation\nSimulatePCO\nTarvik"},
    StringEntry{IDS_UNKNOWN_PROCESS_MODEL,
                "Unknown Value for \"ProcessModel\" [%1] in KVT.ini file\nmust be:\nSingleProcess"},
};

} // namespace

std::optional<std::string> StringTable::load(unsigned id)
{
    for (const auto& entry : kStringEntries) {
        if (entry.id == id)
            return std::string(entry.text);
    }
    return std::nullopt;
}

std::string StringTable::format(unsigned id, std::initializer_list<std::string_view> arguments)
{
    const std::string pattern = load(id).value_or(std::string());
    std::string result;
    result.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // The zero character stands in past the end, so a final % is copied as plain text.
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        if (pattern[i] == '%' && next >= '1' && next <= '9') {
            // One digit counts: %1 gives index 0, and %12 is read as %1 followed by a 2.
            const std::size_t argument = static_cast<std::size_t>(next - '1');
            if (argument < arguments.size()) {
                result.append(*(arguments.begin() + argument));
                // Steps onto the digit; the loop's own increment then passes it. With "a.ini",
                // "[%1]" becomes "[a.ini]".
                ++i;
                continue;
            }
        }
        // A % without a matching argument lands here too, and so do printf conversions such as %d.
        result.push_back(pattern[i]);
    }
    return result;
}
