// The facts a recording keeps about its session name what the backend really used.

#include "AppTestSupport.h"
#include "RecordingRows.h"
#include "tests/support/EnvironmentTestSupport.h"
#include "tests/support/SerialHandsetPeer.h"

#include "app/CKVTApp.h"
#include "app/CMainFrame.h"
#include "app/RecordedSession.h"
#include "engines/EnvironmentFile.h"

#include <algorithm>
#include <memory>

namespace {

testing::Environment* const qtEnvironment = testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

// The interface and port a recording names are those the engine of that interface uses.
TEST(RecordedSessionTest, namesTheInterfaceAndThePortItsEngineOpens)
{
    struct Case {
        std::string interfaceKind;
        std::string port;
    };
    for (const Case& c :
         {Case{"AT", "/dev/ttyACM0"}, Case{"AT_SIMU", ""}, Case{"PCO", "3"}, Case{"NONE", ""}}) {
        WorkingDirectory directory;
        EnvironmentEntries entries;
        entries.interfaceKind = c.interfaceKind;
        entries.referencePort = "COM2";
        entries.quenlorPort = "/dev/ttyACM0";
        entries.pcoComPortNum = "COM3";
        directory.write("KVT_Env.ini", entries.text());
        const OrFatal<EnvironmentFile> environment = EnvironmentFile::read("KVT_Env.ini");
        ASSERT_TRUE(environment.has_value());

        const SessionSetup setup = recordedSession("Tarvik", "pages.xml", &*environment);
        EXPECT_EQ(setup.interface, c.interfaceKind);
        EXPECT_EQ(setup.port, c.port) << c.interfaceKind;
        EXPECT_EQ(setup.backend, "Tarvik");
        EXPECT_EQ(setup.guiDefinitionFile, "pages.xml");
    }

    // A backend that reads no environment file names neither.
    const SessionSetup simulation = recordedSession("Simulation", "pages.xml", nullptr);
    EXPECT_EQ(simulation.interface, "");
    EXPECT_EQ(simulation.port, "");
    EXPECT_EQ(simulation.backend, "Simulation");
}

// A module's environment file has no serial-line or test-interface sections; the recording
// names the interface and the module's port as written, without the comment after it.
TEST(RecordedSessionTest, aModemSessionNamesTheModulesPort)
{
    WorkingDirectory directory;
    directory.write("KVT_Env.ini",
                    "[KVT]\nKVT_INTERFACE=MODEM\n\n[MODEM]\nPORT=/dev/ttyUSB2   ; the AT port\n");
    const OrFatal<EnvironmentFile> environment = EnvironmentFile::read("KVT_Env.ini");
    ASSERT_TRUE(environment.has_value());
    const SessionSetup setup = recordedSession("Tarvik", "pages.xml", &*environment);
    EXPECT_EQ(setup.interface, "MODEM");
    EXPECT_EQ(setup.port, "/dev/ttyUSB2");
}

// One start-up per process (the definition, channel thread and logs are singletons).
TEST(RecordedSessionTest, anAtSessionNamesThePortTheEngineOpens)
{
    SerialHandsetPeer handset;
    WorkingDirectory directory;
    directory.write("KVT.ini", settingsText("SingleProcess", "Tarvik",
                                            "  <GuiDefinitionFile>pages.xml</GuiDefinitionFile>\n"
                                            "  <RecordFile>drive.kvtrec</RecordFile>\n"));
    directory.copyFixture("three_pages.xml", "pages.xml");
    EnvironmentEntries environment;
    environment.interfaceKind = "AT";
    environment.referencePort = "/dev/kvt-reference-handset"; // configured, never opened
    environment.quenlorPort = handset.path();
    directory.write("KVT_Env.ini", environment.text());

    ScriptedMessagePresenter presenter;
    auto app = std::make_unique<CKVTApp>();
    ASSERT_TRUE(app->initInstance());
    // The engine polls the handset on that port while the recording runs.
    EXPECT_TRUE(eventually(
        [&handset] {
            const std::vector<std::string> commands = handset.commands();
            return std::find(commands.begin(), commands.end(), "AT%EM=2,1") != commands.end();
        },
        5000ms));
    CMainFrame* frame = app->mainFrame();
    frame->close();
    EXPECT_TRUE(eventually([frame] { return !frame->isVisible(); }, 5000ms));
    app.reset();

    EXPECT_EQ(recordingRows((directory.path() + "/drive.kvtrec").toStdString(),
                            "SELECT backend || '|' || interface || '|' || port FROM session"),
              std::vector<std::string>{"Tarvik|AT|" + handset.path()});
    EXPECT_TRUE(presenter.texts().empty()) << presenter.texts().front();
}

} // namespace
