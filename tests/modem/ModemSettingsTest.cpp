/*
 * Small ini files are written to temporary folders and read through ModemSettings::read, to check
 * values, defaults and warnings. Each table row gives one file text and the settings expected from
 * it; the two single tests pin the wording of a warning and of the fatal error. An unusable
 * optional value leaves the read successful and adds a warning, while a missing port makes it
 * fail.
 */
#include "modem/ModemSettings.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

// An environment file of the given text in a folder of its own.
class EnvironmentFolder {
  public:
    // The stream is a temporary that closes at the end of the statement, so the text is on file
    // before a test reads it.
    explicit EnvironmentFolder(const std::string& text) { std::ofstream(path_) << text; }
    ~EnvironmentFolder() { std::filesystem::remove_all(folder_); }
    const std::string& path() const { return path_; }

  private:
    // Declared before path_, since members are initialized in the order of declaration and path_
    // is built from this one.
    std::string folder_ = [] {
        // mkdtemp replaces the X characters in place, so this has to be a writable array; the
        // result points into it and is copied before the lambda returns.
        char pattern[] = "/tmp/kvt-modem-settings-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    // The file name itself matters: the expected warning text begins with it, without the folder.
    std::string path_ = folder_ + "/KVT_Env.ini";
};

struct SettingsCase {
    const char* name;
    const char* text;
    const char* port;
    int baudRate;
    // nullopt stands for AUTO, whether it is written out, left out or the fallback for an unknown
    // name.
    std::optional<ModemDialect> dialect;
    int pollIntervalMs;
    bool logCommands;
    // A key that is absent takes its default silently; only a value that is present but unusable
    // counts.
    std::size_t warnings;
};

class ModemSettingsRead : public testing::TestWithParam<SettingsCase> {};

TEST_P(ModemSettingsRead, TakesEachValueWithoutItsCommentAndFallsBackWithAWarning)
{
    const SettingsCase& c = GetParam();
    EnvironmentFolder folder(c.text);
    OrFatal<ModemSettings> settings = ModemSettings::read(folder.path());
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(settings->port, c.port);
    EXPECT_EQ(settings->baudRate, c.baudRate);
    EXPECT_EQ(settings->dialect, c.dialect);
    EXPECT_EQ(settings->pollIntervalMs, c.pollIntervalMs);
    EXPECT_EQ(settings->logCommands, c.logCommands);
    EXPECT_EQ(settings->warnings.size(), c.warnings);
}

// Absent keys give 115200 baud, 1000 ms, no dialect and no logging. A comment goes together with
// the blanks before it, so "500   ; ms" is read as 500. The last row has three unusable values,
// for interval, baud rate and dialect, and so three warnings.
const SettingsCase settingsCases[] = {
    {"OnlyThePort", "[KVT]\nKVT_INTERFACE=MODEM\n[MODEM]\nPORT=/dev/ttyUSB2\n", "/dev/ttyUSB2", 115200,
     std::nullopt, 1000, false, 0},
    {"CommentsAfterValues",
     "[KVT]\nKVT_INTERFACE=MODEM\nINTERVAL_SLEEP_TIME=500   ; ms\nLOG_AT_COMMANDS=TRUE ; all\n"
     "[MODEM]\nPORT=COM3      ; the AT port\nBAUDRATE=9600 ; slow\nDIALECT=quectel   ; any case\n",
     "COM3", 9600, ModemDialect::Quectel, 500, true, 0},
    {"AutoAndSimcom", "[MODEM]\nPORT=/dev/serial/by-id/usb-SimTech-if02\nDIALECT=Simcom\n",
     "/dev/serial/by-id/usb-SimTech-if02", 115200, ModemDialect::Simcom, 1000, false, 0},
    {"ExplicitAuto", "[MODEM]\nPORT=/dev/ttyACM0\nDIALECT=AUTO\n", "/dev/ttyACM0", 115200, std::nullopt, 1000,
     false, 0},
    {"UnusableValuesFallBack",
     "[KVT]\nINTERVAL_SLEEP_TIME=soon\n[MODEM]\nPORT=/dev/ttyUSB2\nBAUDRATE=fast\nDIALECT=HUAWEI\n",
     "/dev/ttyUSB2", 115200, std::nullopt, 1000, false, 3},
};

INSTANTIATE_TEST_SUITE_P(Files, ModemSettingsRead, testing::ValuesIn(settingsCases),
                         [](const testing::TestParamInfo<SettingsCase>& info) {
                             return std::string(info.param.name);
                         });

// The value is quoted as written in the file, in lower case here, although dialect names are
// matched in any case.
TEST(ModemSettingsWarnings, AnUnknownDialectNamesTheKeyAndTheAllowedValues)
{
    EnvironmentFolder folder("[MODEM]\nPORT=/dev/ttyUSB2\nDIALECT=huawei\n");
    const OrFatal<ModemSettings> settings = ModemSettings::read(folder.path());
    ASSERT_TRUE(settings.has_value());
    ASSERT_EQ(settings->warnings.size(), 1u);
    EXPECT_EQ(
        settings->warnings[0],
        "KVT_Env.ini: [MODEM] DIALECT=huawei is not one of AUTO, GENERIC, QUECTEL, SIMCOM; AUTO is used");
}

TEST(ModemSettingsWarnings, AMissingPortIsFatalLikeAnyMissingEntry)
{
    // A value that is nothing but a comment counts as missing, just like an absent section.
    for (const char* text : {"[KVT]\nKVT_INTERFACE=MODEM\n", "[MODEM]\nPORT=   ; to be filled in\n"}) {
        EnvironmentFolder folder(text);
        const OrFatal<ModemSettings> settings = ModemSettings::read(folder.path());
        ASSERT_FALSE(settings.has_value()) << text;
        EXPECT_EQ(settings.fatal().message,
                  "Error reading Inifile: is the Key [PORT] or section[MODEM] missing?");
        EXPECT_EQ(settings.fatal().exitCode, 0);
        // For the same files configuredPort gives an empty string in place of a fatal error.
        EXPECT_EQ(ModemSettings::configuredPort(folder.path()), "");
    }
}

} // namespace
