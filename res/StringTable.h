#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

// The program's string table: the texts of the shell, the loader and the log, addressed by id.
// Entries use %1 and %2 as placeholders (filled by formatString) or printf conversions
// (used as the format of a printf-style call).
enum StringId : unsigned {
    IDS_GUI_PARSE_ERROR = 61446,
    IDS_INI_LOAD_ERROR = 61447,
    IDS_UNKNOWN_ERROR = 61450,
    IDS_LOG_ENTRIES_DELETED = 61451,
    IDS_LOG_FILE_FILTER = 61452,
    IDS_SAVE_TRACE_LOG = 61453,
    IDS_SAVE_TRACE_LOG_AS = 61454,
    IDS_LOG_FILE_OPEN_FAILED = 61455,
    IDS_HISTORY_TITLE = 61456,
    IDS_UNKNOWN_BACKEND_MODEL = 61457,
    IDS_UNKNOWN_PROCESS_MODEL = 61458,
};

class StringTable {
  public:
    // The entry with this id, or nothing when the table has none.
    static std::optional<std::string> load(unsigned id);

    // The entry with %1, %2, ... replaced by the arguments in order; an id without an entry
    // gives an empty text. A placeholder without an argument is left as it stands.
    static std::string format(unsigned id, std::initializer_list<std::string_view> arguments);
};
