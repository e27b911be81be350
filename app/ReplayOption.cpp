/*
 * Scans the arguments once from left to right and skips those it does not know. When the option is
 * repeated the last file counts, but a missing or empty file stops the scan with an error.
 */
#include "app/ReplayOption.h"

#include <string_view>

ReplayOption findReplayOption(int argc, const char* const* argv)
{
    constexpr std::string_view kOption = "--replay";
    constexpr std::string_view kOptionWithValue = "--replay=";
    ReplayOption result;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--")
            break;
        if (argument.starts_with(kOptionWithValue)) {
            result.recording = std::string(argument.substr(kOptionWithValue.size()));
        } else if (argument == kOption) {
            if (i + 1 >= argc) {
                result.error = "KVT: --replay needs a recording file";
                return result;
            }
            // The value is consumed here and not examined as an option, so "--replay --" takes
            // "--" as the file name.
            result.recording = std::string(argv[++i]);
        } else {
            continue;
        }
        if (result.recording->empty()) {
            result.recording.reset();
            result.error = "KVT: --replay needs a recording file";
            return result;
        }
    }
    return result;
}
