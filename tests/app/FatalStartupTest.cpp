#include "AppTestSupport.h"

#include "app/CKVTApp.h"

#include <QTimer>

#include <cctype>
#include <cstdlib>
#include <ostream>

namespace {

testing::Environment* const qtEnvironment = testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

// Starts KVT in the current directory and ends the process with its exit code: the code of a
// failed start-up, or 0 when the program ran for a while without a fatal error.
[[noreturn]] void runKvt()
{
    new EchoingPresenter; // answers every box with OK; kept until the process ends
    CKVTApp app;
    if (!app.initInstance()) {
        std::fflush(nullptr);
        std::_Exit(app.exitCode());
    }
    QTimer::singleShot(3000, [] { std::_Exit(0); });
    QApplication::exec();
    std::_Exit(0);
}

struct FatalCase {
    const char* what;
    std::string settings; // empty: the broken fixture
    const char* guiDefinition;
    const char* message;
};

void PrintTo(const FatalCase& fatal, std::ostream* out)
{
    *out << fatal.what;
}

class FatalStartupTest : public testing::TestWithParam<FatalCase> {};

TEST_P(FatalStartupTest, showsItsMessageAndEndsWithExitCodeOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const FatalCase& fatal = GetParam();
    WorkingDirectory directory;
    if (fatal.settings.empty())
        directory.copyFixture("broken_settings.ini", "KVT.ini");
    else
        directory.write("KVT.ini", fatal.settings);
    if (fatal.guiDefinition != nullptr)
        directory.copyFixture("three_pages.xml", fatal.guiDefinition);

    EXPECT_EXIT(runKvt(), testing::ExitedWithCode(1), fatal.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FatalStartupTest,
    testing::Values(
        FatalCase{
            "other process model", settingsText("MultiProcess", "Simulation"), "KVTGuiDefinition.xml",
            "MESSAGE BOX \\[0\\]: Unknown Value for \"ProcessModel\" \\[MultiProcess\\] in KVT.ini file"},
        FatalCase{"empty process model", settingsText("", "Simulation"), "KVTGuiDefinition.xml",
                  "Unknown Value for \"ProcessModel\" \\[\\] in KVT.ini file.must be:.SingleProcess"},
        FatalCase{"backend name with a trailing blank", settingsText("SingleProcess", "Tarvik "),
                  "KVTGuiDefinition.xml",
                  "MESSAGE BOX \\[0\\]: Unknown Value for \"BackendModel\" \\[Tarvik \\] in KVT.ini file"},
        FatalCase{"missing GUI definition", settingsText("SingleProcess", "Simulation"), nullptr,
                  "MESSAGE BOX \\[[0-9]+\\]: .*KVTGuiDefinition.xml"},
        // Start-up goes on with the keys read before the error; ProcessModel comes after it.
        FatalCase{"broken settings file", "", "KVTGuiDefinition.xml",
                  "MESSAGE BOX .*KVT.ini.*Unknown Value for \"ProcessModel\" \\[\\]"}),
    [](const testing::TestParamInfo<FatalCase>& info) {
        std::string name;
        for (const char* c = info.param.what; *c != '\0'; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

} // namespace
