/*
 * Reads the settings into one array indexed by key, stopping at the first required entry that is
 * missing or empty, and then tidies the port number and the directory. The interface kind comes
 * first because its value decides how the entries after it are read. Values are kept as text;
 * toNumber turns such a text into an int.
 */
#include "engines/EnvironmentFile.h"

#include "platform/ProfileFile.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

struct Entry {
    const char* section;
    const char* key;
};

// Indexed by Key, so both lists must keep the same order; the assertion in read compares only
// their lengths.
constexpr Entry entries[] = {
    {"KVT", "KVT_INTERFACE"},
    {"KVT", "LOG_AT_COMMANDS"},
    {"KVT", "INTERVAL_SLEEP_TIME"},
    {"COMPORT", "BAUDRATE"},
    {"COMPORT", "BYTESIZE"},
    {"COMPORT", "PARITY"},
    {"COMPORT", "STOPBITS"},
    {"COMPORT", "FLOWCONTROL"},
    {"COMPORT", "REFERENCE_PHONE_COMPORT"},
    {"COMPORT", "QUENLOR_PHONE_COMPORT"},
    {"PCO", "PCO_DIR"},
    {"PCO", "PCO_COMPORT_NUM"},
    {"PCO", "PCO_COMPORT_BAUDRATE"},
};

// The profile functions answer into a buffer of this size: longer values are cut.
constexpr std::size_t kValueBufferSize = 1000;
// Answered for an absent key, so an entry whose value is this very word also counts as missing.
constexpr const char* kMissingDefault = "DEFAULT";
constexpr int kExitCode = 0;

constexpr const char* kMissingFileMessage =
    "Ini file 'KVT_Env.ini' not found (KVT_Env.ini must be located in the same dir as KVT.exe).\n"
    "Application must be restarted";

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // The search resumes at the replacement itself, so three backslashes shrink to one; the new
    // text must not contain the old one, or the loop would not end.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
        text.replace(at, from.size(), to);
}

} // namespace

OrFatal<EnvironmentFile> EnvironmentFile::read(const std::string& path)
{
    if (ProfileFile::sectionNames(path).empty())
        return FatalOutcome{kMissingFileMessage, kExitCode};
    EnvironmentFile file;
    file.path_ = path;
    static_assert(std::size(entries) == keyCount);
    for (int key = 0; key < keyCount; ++key) {
        const Entry& entry = entries[key];
        // A module over AT keeps its settings in a section of its own; the serial-line and
        // test-interface entries (and the other [KVT] entries, which have defaults there) are
        // not needed.
        if (key > KvtInterface && file.isModemInterface()) {
            if (key <= IntervalSleepTime)
                file.values_[key] = ProfileFile::readString(path, entry.section, entry.key, "");
            continue;
        }
        std::string value = ProfileFile::readString(path, entry.section, entry.key, kMissingDefault);
        if (value.size() >= kValueBufferSize)
            value.resize(kValueBufferSize - 1);
        if (value.empty() || value == kMissingDefault) {
            ProfileFile::writeString(path, entry.section, entry.key, "");
            return FatalOutcome{std::string("Error reading Inifile: is the Key [") + entry.key +
                                    "] or section[" + entry.section + "] missing?",
                                kExitCode};
        }
        file.values_[key] = std::move(value);
    }
    file.adjust();
    return file;
}

bool EnvironmentFile::isModemInterface() const
{
    return ProfileFile::withoutTrailingComment(values_[KvtInterface]) == "MODEM";
}

void EnvironmentFile::adjust()
{
    // "COM3" becomes "3".
    replaceAll(values_[PcoComPortNum], "COM", "");
    std::string& directory = values_[PcoDir];
    // An empty directory stays empty, since a lone backslash would name the root. A directory that
    // already ends in a backslash gets a second one here, which the replacement below folds back
    // into one.
    if (!directory.empty())
        directory += '\\';
    replaceAll(directory, "\\\\", "\\");
}

int EnvironmentFile::toNumber(const std::string& text)
{
    // atoi without its undefined overflow: out-of-range numbers are held at the int limits.
    const long long number = std::strtoll(text.c_str(), nullptr, 10);
    // A long long can exceed an int: "3000000000" gives 2147483647.
    return static_cast<int>(std::clamp<long long>(number, INT_MIN, INT_MAX));
}
