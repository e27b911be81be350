/*
 * Writes small ini texts to a temporary folder, reads them back through EnvironmentFile and checks
 * the accessors, the fatal outcome and what the read left on disk. A read yields either the
 * settings or a FatalOutcome, and a failing read may also change the file, so the failing cases
 * compare its text afterwards. Those cases derive their input from one complete text with single
 * entries cut out or altered. The last tests cover an absent file, the default path, which depends
 * on the working directory, and the conversion of numbers.
 */
#include "tests/support/EnvironmentTestSupport.h"

#include "engines/EnvironmentFile.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace {

class EnvironmentFileTest : public testing::Test {
  protected:
    // Goes through a real file because a read can write keys back; the test can then look at the
    // same file in folder_. A second call in one test replaces the text of the first.
    OrFatal<EnvironmentFile> readFile(const std::string& text)
    {
        folder_.write("KVT_Env.ini", text);
        return EnvironmentFile::read(folder_.file("KVT_Env.ini"));
    }

    TemporaryFolder folder_;
};

TEST_F(EnvironmentFileTest, keepsEveryEntryAsTextWithTheTwoAdjustments)
{
    EnvironmentEntries entries;
    entries.interfaceKind = "AT_SIMU";
    entries.logAtCommands = "TRUE";
    entries.intervalSleepTime = "250";
    entries.baudRate = "9600";
    entries.byteSize = "7";
    entries.parity = "EVENPARITY";
    entries.stopBits = "TWOSTOPBITS";
    entries.flowControl = "XONXOFF";
    entries.referencePort = "COM2";
    entries.quenlorPort = "/dev/ttyUSB0";
    // The file holds C:\\tools with two backslashes; the reader reduces the pair to one and adds
    // one at the end, giving C:\tools\. The other adjustment is to COM12 below, which loses its
    // COM and reads as 12, while COM2 of the reference port stays whole.
    entries.pcoDir = "C:\\\\tools";
    entries.pcoComPortNum = "COM12";
    entries.pcoBaudrate = "57600";
    const OrFatal<EnvironmentFile> file = readFile(entries.text());
    ASSERT_TRUE(file.has_value()) << "no fatal message";
    EXPECT_EQ(file->interfaceKind(), "AT_SIMU");
    EXPECT_EQ(file->logAtCommands(), "TRUE");
    EXPECT_EQ(file->intervalSleepTime(), "250");
    EXPECT_EQ(file->baudRate(), "9600");
    EXPECT_EQ(file->byteSize(), "7");
    EXPECT_EQ(file->parity(), "EVENPARITY");
    EXPECT_EQ(file->stopBits(), "TWOSTOPBITS");
    EXPECT_EQ(file->flowControl(), "XONXOFF");
    EXPECT_EQ(file->referencePhoneComPort(), "COM2");
    EXPECT_EQ(file->quenlorPhoneComPort(), "/dev/ttyUSB0");
    EXPECT_EQ(file->pcoDir(), "C:\\tools\\");
    EXPECT_EQ(file->pcoComPortNum(), "12");
    EXPECT_EQ(file->pcoComPortBaudrate(), "57600");
}

// A module keeps its settings in [MODEM]: the serial-line and test-interface entries are not
// asked for, nor written back, and the [KVT] entries besides the interface may be missing.
TEST_F(EnvironmentFileTest, aModemInterfaceNeedsOnlyItsInterfaceEntry)
{
    // The blanks and the remark after MODEM must not keep the value from being recognised.
    const std::string text =
        "[KVT]\nKVT_INTERFACE=MODEM      ; a module over AT\n[MODEM]\nPORT=/dev/ttyUSB2\n";
    const OrFatal<EnvironmentFile> file = readFile(text);
    ASSERT_TRUE(file.has_value()) << file.fatal().message;
    EXPECT_TRUE(file->isModemInterface());
    EXPECT_EQ(file->intervalSleepTime(), "");
    EXPECT_EQ(file->quenlorPhoneComPort(), "");
    EXPECT_EQ(folder_.read("KVT_Env.ini"), text);

    EnvironmentEntries other;
    // One letter more than MODEM: a comparison by prefix would wrongly accept it. The other
    // entries are complete, so this read succeeds as an ordinary interface.
    other.interfaceKind = "MODEMS";
    const OrFatal<EnvironmentFile> notModem = readFile(other.text());
    ASSERT_TRUE(notModem.has_value());
    EXPECT_FALSE(notModem->isModemInterface());
}

TEST_F(EnvironmentFileTest, directoryEndsInOneBackslashWithNoDoubledOnes)
{
    // Unescaped, the second value has four backslashes before srv and three before share. Each run
    // shrinks to one, even the leading one, and a closing backslash is added.
    for (auto [given, kept] : {std::pair{"C:\\tools\\", "C:\\tools\\"},
                               {"\\\\\\\\srv\\\\\\share", "\\srv\\share\\"},
                               {"x", "x\\"}}) {
        EnvironmentEntries entries;
        entries.pcoDir = given;
        const OrFatal<EnvironmentFile> file = readFile(entries.text());
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(file->pcoDir(), kept) << given;
    }
}

struct MissingCase {
    const char* what;
    std::string text;
    const char* message;
    std::string fileAfter; // empty: unchanged
};

class MissingEntryTest : public EnvironmentFileTest, public testing::WithParamInterface<MissingCase> {};

// The message is fatal: the program ends with exit code 0 once it is shown.
TEST_P(MissingEntryTest, isFatalWithItsMessageAndWritesTheKeyBackEmpty)
{
    const MissingCase& missing = GetParam();
    const OrFatal<EnvironmentFile> read = readFile(missing.text);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.fatal(), (FatalOutcome{missing.message, 0}));
    // For the case called "no file" an empty text is still written, so both sides are empty here;
    // a file that is truly absent has its own test below.
    EXPECT_EQ(folder_.read("KVT_Env.ini"), missing.fileAfter.empty() ? missing.text : missing.fileAfter);
}

// Changes the first occurrence only. If `from` is not in the text, find gives npos and
// std::string::replace throws std::out_of_range, so a case cannot silently run on unaltered text.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    text.replace(text.find(from), from.size(), to);
    return text;
}

// The three texts are initialised in the order they stand here, and the later two are cut from
// this one, so it has to stay first.
const std::string complete = EnvironmentEntries{}.text();
const std::string withoutPco = complete.substr(0, complete.find("[PCO]"));
// Two entries are gone, yet the case using this text expects PARITY alone to be reported and
// written back: reading ends before FLOWCONTROL is reached.
const std::string withoutParityAndFlow =
    replaced(replaced(complete, "PARITY=NOPARITY\r\n", ""), "FLOWCONTROL=NONE\r\n", "");

// The expected files show where a key is written back: an existing line keeps its place and the
// spelling of its key but loses the blanks around the equals sign, a new key goes after the last
// entry of its section, and a new section goes to the end of the file.
INSTANTIATE_TEST_SUITE_P(
    Cases, MissingEntryTest,
    testing::Values(
        MissingCase{"empty baud rate stays as it is", replaced(complete, "BAUDRATE=115200", "BAUDRATE="),
                    "Error reading Inifile: is the Key [BAUDRATE] or section[COMPORT] missing?", ""},
        MissingCase{"missing section is added", withoutPco,
                    "Error reading Inifile: is the Key [PCO_DIR] or section[PCO] missing?",
                    withoutPco + "[PCO]\r\nPCO_DIR=\r\n"},
        MissingCase{"DEFAULT counts as missing",
                    replaced(complete, "KVT_INTERFACE=AT", "kvt_interface = DEFAULT"),
                    "Error reading Inifile: is the Key [KVT_INTERFACE] or section[KVT] missing?",
                    replaced(complete, "KVT_INTERFACE=AT", "kvt_interface=")},
        MissingCase{"the first missing entry stops the reading", withoutParityAndFlow,
                    "Error reading Inifile: is the Key [PARITY] or section[COMPORT] missing?",
                    replaced(withoutParityAndFlow, "QUENLOR_PHONE_COMPORT=COM1\r\n",
                             "QUENLOR_PHONE_COMPORT=COM1\r\nPARITY=\r\n")},
        MissingCase{"no file", "",
                    "Ini file 'KVT_Env.ini' not found (KVT_Env.ini must be located in the same dir as "
                    "KVT.exe).\nApplication must be restarted",
                    ""},
        MissingCase{"no section", "KVT_INTERFACE=AT\n",
                    "Ini file 'KVT_Env.ini' not found (KVT_Env.ini must be located in the same dir as "
                    "KVT.exe).\nApplication must be restarted",
                    ""}),
    [](const testing::TestParamInfo<MissingCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names and needs them
        // unique, so "no file" becomes no_file, and two descriptions must differ in more than
        // punctuation.
        std::string name;
        for (const char* c = info.param.what; *c != '\0'; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST_F(EnvironmentFileTest, aMissingFileIsNotCreated)
{
    // Calls read directly, since readFile would create the file first.
    EXPECT_FALSE(EnvironmentFile::read(folder_.file("KVT_Env.ini")).has_value());
    EXPECT_FALSE(std::filesystem::exists(folder_.file("KVT_Env.ini")));
}

// The backend reads the default path: the file in the working directory.
TEST_F(EnvironmentFileTest, theDefaultPathIsInTheWorkingDirectoryAndItsErrorsEndWithCodeZero)
{
    const std::filesystem::path previous = std::filesystem::current_path();
    // The working directory belongs to the whole process, so the previous one is kept above and
    // set again once the last read is done.
    std::filesystem::current_path(folder_.path());
    const auto readDefault = [] { return EnvironmentFile::read(EnvironmentFile::kDefaultPath); };

    OrFatal<EnvironmentFile> read = readDefault();
    ASSERT_FALSE(read.has_value());
    EXPECT_THAT(read.fatal().message, testing::StartsWith("Ini file 'KVT_Env.ini' not found"));
    EXPECT_EQ(read.fatal().exitCode, 0);

    // The folder was empty for the first read; now the file exists but BYTESIZE holds DEFAULT,
    // which counts as missing and is written back empty.
    folder_.write("KVT_Env.ini", replaced(complete, "BYTESIZE=8", "BYTESIZE=DEFAULT"));
    read = readDefault();
    ASSERT_FALSE(read.has_value());
    EXPECT_THAT(read.fatal().message, testing::StartsWith("Error reading Inifile: is the Key [BYTESIZE]"));
    EXPECT_EQ(read.fatal().exitCode, 0);
    EXPECT_EQ(folder_.read("KVT_Env.ini"), replaced(complete, "BYTESIZE=8", "BYTESIZE="));

    folder_.write("KVT_Env.ini", complete);
    read = readDefault();
    std::filesystem::current_path(previous);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->interfaceKind(), "AT");
}

TEST(EnvironmentFileNumbers, readLikeAtoi)
{
    // Leading blanks are skipped and reading stops at the first character that is no digit, so "
    // 250ms" gives 250, and text without a leading number gives 0.
    EXPECT_EQ(EnvironmentFile::toNumber("1000"), 1000);
    EXPECT_EQ(EnvironmentFile::toNumber(" 250ms"), 250);
    EXPECT_EQ(EnvironmentFile::toNumber("fast"), 0);
    EXPECT_EQ(EnvironmentFile::toNumber("-7"), -7);
    // Too large for an int: the result is held at INT_MAX, a case for which the C standard leaves
    // atoi undefined.
    EXPECT_EQ(EnvironmentFile::toNumber("99999999999999"), INT_MAX);
}

} // namespace
