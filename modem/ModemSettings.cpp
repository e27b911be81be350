/*
 * Turns the entries of an environment file into the settings for reaching a module. Only the port
 * is required: without it read returns a fatal outcome before it looks at the other entries. An
 * unusable baud rate, dialect or interval leaves the default in place and adds a warning, while an
 * empty one keeps the default silently.
 */
#include "modem/ModemSettings.h"

#include "platform/ProfileFile.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

constexpr const char* kSection = "MODEM";

// The default is empty, so callers cannot tell a missing key from an empty value and treat both
// alike.
std::string setting(const std::string& path, const char* section, const char* key)
{
    return ProfileFile::withoutTrailingComment(ProfileFile::readString(path, section, key, ""));
}

std::string upperCase(std::string text)
{
    // The lambda takes unsigned char because toupper is undefined for the negative values a plain
    // char can have.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// A whole positive decimal number, else nullopt.
std::optional<int> positiveNumber(const std::string& text)
{
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars stops at the first character that is no digit, so the end check is what rejects
    // "9600x". A number too large for int comes back as an error, and a leading blank or "+" is
    // not accepted.
    if (error != std::errc() || end != text.data() + text.size() || number <= 0)
        return std::nullopt;
    return number;
}

void readDialect(const std::string& text, ModemSettings& settings)
{
    const std::string name = upperCase(text);
    // The dialect stays unset here, which is how AUTO is represented.
    if (name.empty() || name == "AUTO")
        return;
    if (name == "GENERIC")
        settings.dialect = ModemDialect::Generic;
    else if (name == "QUECTEL")
        settings.dialect = ModemDialect::Quectel;
    else if (name == "SIMCOM")
        settings.dialect = ModemDialect::Simcom;
    else
        settings.warnings.push_back("KVT_Env.ini: [MODEM] DIALECT=" + text +
                                    " is not one of AUTO, GENERIC, QUECTEL, SIMCOM; AUTO is used");
}

void readBaudRate(const std::string& text, ModemSettings& settings)
{
    if (text.empty())
        return;
    if (std::optional<int> rate = positiveNumber(text))
        settings.baudRate = *rate;
    else
        settings.warnings.push_back("KVT_Env.ini: [MODEM] BAUDRATE=" + text + " is no rate; " +
                                    std::to_string(ModemSettings::kDefaultBaudRate) + " is used");
}

void readInterval(const std::string& text, ModemSettings& settings)
{
    if (text.empty())
        return;
    if (std::optional<int> interval = positiveNumber(text))
        settings.pollIntervalMs = *interval;
    else
        settings.warnings.push_back("KVT_Env.ini: [KVT] INTERVAL_SLEEP_TIME=" + text + " is no interval; " +
                                    std::to_string(ModemSettings::kDefaultPollIntervalMs) + " ms is used");
}

} // namespace

std::string ModemSettings::configuredPort(const std::string& path)
{
    return setting(path, kSection, "PORT");
}

OrFatal<ModemSettings> ModemSettings::read(const std::string& path)
{
    ModemSettings settings;
    settings.port = configuredPort(path);
    if (settings.port.empty()) {
        // Leaves an empty PORT entry in the file, ready to be filled in. This is the only write,
        // and configuredPort does not share it.
        ProfileFile::writeString(path, kSection, "PORT", "");
        return FatalOutcome{"Error reading Inifile: is the Key [PORT] or section[MODEM] missing?", 0};
    }
    readBaudRate(setting(path, kSection, "BAUDRATE"), settings);
    readDialect(setting(path, kSection, "DIALECT"), settings);
    readInterval(setting(path, "KVT", "INTERVAL_SLEEP_TIME"), settings);
    // Only "true", in any letter case, switches logging on; any other text means off and gives no
    // warning.
    settings.logCommands = upperCase(setting(path, "KVT", "LOG_AT_COMMANDS")) == "TRUE";
    return settings;
}
