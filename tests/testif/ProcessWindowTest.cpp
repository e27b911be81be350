/*
 * Checks the window side of the program lookup against real X windows. Each test that runs gets
 * its own Xvfb server, and DISPLAY leads the lookup functions to it, since they take no connection
 * as argument. The windows carry a process id, a title and sometimes a type, and these properties
 * decide whether one counts as the main window. They are never mapped, so the lookup cannot depend
 * on a window being visible.
 */
#include "platform/ChildProcess.h"
#include "testif/ProgramLookup.h"
#include "tests/support/Eventually.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The 0 passed for only_if_exists makes the server create a missing atom, which matters on a fresh
// server where nobody has used the name yet. The caller owns the reply and frees it; a failed
// request gives 0.
xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply != nullptr ? reply->atom : 0;
    std::free(reply);
    return value;
}

} // namespace

// Runs a private X server and makes windows on it that say they belong to this process.
class ProcessWindow : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // A skip leaves SetUp here but TearDown still runs, which is why it tests both the
        // connection and the server before using them.
        if (!fs::exists("/usr/bin/Xvfb")) {
            GTEST_SKIP() << "no Xvfb here";
        }
        // Starts between 100 and 899 depending on the process id, so parallel tests seldom meet:
        // 12345 gives 345 + 100 = 445. A lock file marks a number as taken, and the loop moves on
        // to the next.
        int number = 100 + getpid() % 800;
        while (fs::exists("/tmp/.X" + std::to_string(number) + "-lock")) {
            ++number;
        }
        const std::string display = ":" + std::to_string(number);
        server =
            ChildProcess::start({"/usr/bin/Xvfb", display, "-nolisten", "tcp", "-screen", "0", "320x240x24"});
        ASSERT_TRUE(server);
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        // The server starts in the background, and connecting before its socket exists would fail.
        ASSERT_TRUE(eventually([&socket] { return fs::exists(socket); }, std::chrono::seconds(10)));
        // Must come before xcb_connect, which reads DISPLAY when its first argument is null.
        setenv("DISPLAY", display.c_str(), 1);
        connection = xcb_connect(nullptr, nullptr);
        // xcb_connect does not return null on failure; the error has to be asked for, and even a
        // failed connection must be disconnected.
        ASSERT_EQ(xcb_connection_has_error(connection), 0);
        // The windows carry the id of this test process, so the program to look for is the test's
        // own executable.
        program = fs::read_symlink("/proc/self/exe").filename().string();
    }

    void TearDown() override
    {
        if (connection != nullptr) {
            xcb_disconnect(connection);
        }
        unsetenv("DISPLAY");
        // Politely, so that the server removes its lock file and socket.
        if (server) {
            server->signal(SIGTERM);
            server->waitForExit(5000);
        }
    }

    xcb_window_t makeWindow(const std::string& title, uint32_t pid, const char* type)
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const xcb_window_t window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 50, 50, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(title.size()), title.data());
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(connection, "_NET_WM_PID"),
                            XCB_ATOM_CARDINAL, 32, 1, &pid);
        if (type != nullptr) {
            const xcb_atom_t typeAtom = atom(connection, type);
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window,
                                atom(connection, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &typeAtom);
        }
        xcb_flush(connection);
        // The server handles one client's requests in order, so a reply to a later request proves
        // that the window and its properties are in place. A flush only sends them, and a lookup
        // over another connection could come too early.
        waitForServer();
        return window;
    }

    void waitForServer()
    {
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }

    std::unique_ptr<ChildProcess> server;
    xcb_connection_t* connection = nullptr;
    std::string program;
};

TEST_F(ProcessWindow, mainWindowOfTheProgramIsFoundAndToolWindowsAreNot)
{
    const auto self = static_cast<uint32_t>(getpid());
    EXPECT_EQ(findMainWindow(program + ".exe"), 0u);

    makeWindow("palette", self, "_NET_WM_WINDOW_TYPE_UTILITY");
    // It has no type, so only its title can tell it from the main window made below.
    makeWindow("MenuWindow", self, nullptr);
    EXPECT_EQ(findMainWindow(program + ".exe"), 0u) << "only a tool window and a helper window so far";

    const xcb_window_t main = makeWindow("KVT probe", self, nullptr);
    EXPECT_EQ(findMainWindow(program + ".exe"), main);
    EXPECT_EQ(findMainWindow("otherprogram.exe"), 0u);
}

TEST_F(ProcessWindow, windowTitledWithTheNameCountsAsRunning)
{
    // Process id 0 ties the window to no program, which leaves the title as the only thing that
    // can match.
    makeWindow("console of tracer.exe", 0, nullptr);
    EXPECT_TRUE(isProgramRunning("console of tracer.exe"));
    EXPECT_FALSE(isProgramRunning("console of another.exe"));
}

TEST_F(ProcessWindow, noDisplayMeansNoWindow)
{
    makeWindow("KVT probe", static_cast<uint32_t>(getpid()), nullptr);
    ASSERT_NE(findMainWindow(program), 0u);
    // The window still exists; the lookup has to read DISPLAY anew on this call and answer 0.
    unsetenv("DISPLAY");
    EXPECT_EQ(findMainWindow(program), 0u);
}
