#pragma once

#include "maker/tavra/tavra.h"
#include "platform/ChildProcess.h"
#include "testif/PcoConnectionSettings.h"
#include "testif/ProgramCloser.h"
#include "testif/ProgramLookup.h"
#include "tests/support/EnvironmentTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/TavraScope.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Tests of the test-interface control against the stand-in trace server "obrin" and test
// bridge "duvik" (built into PCO_PEERS_DIR). The peers take their switches from the
// environment, which every test starts clean; the server logs what it receives into a file
// of the test's folder.
//
// Programs are found by name machine-wide. A test that finds an obrin or duvik it did not
// start is skipped, so that it neither talks to nor closes someone else's program.
class PcoPeerTest : public ::testing::Test {
  protected:
    static constexpr int kShortSettleMs = 50;
    static constexpr const char* kPeerSwitches[] = {
        "PCO_PEER_LOG",         "PCO_PEER_ERROR",       "PCO_PEER_NO_ACK",        "PCO_PEER_NO_QUEUE",
        "PCO_PEER_BRIDGE_ARGS", "PCO_PEER_IGNORE_TERM", "PCO_PEER_QUEUE_DELAY_MS"};

    void SetUp() override
    {
        for (const char* name : kPeerSwitches) {
            unsetenv(name);
        }
        if (isProgramRunning("obrin") || isProgramRunning("duvik")) {
            foreignPrograms_ = true;
            GTEST_SKIP() << "an obrin or duvik of someone else runs on this machine";
        }
        settings.pcoDir = PCO_PEERS_DIR;
        settings.comPortNumber = "3";
        settings.comPortBaudRate = "115200";
        // The stand-in bridge needs no time to settle; the control's other bounds keep their
        // defaults unless a test waits one out.
        settings.bridgeSettleMs = kShortSettleMs;
        setenv("PCO_PEER_LOG", folder.file("server.log").c_str(), 1);
    }
    void TearDown() override
    {
        if (foreignPrograms_) {
            return;
        }
        // What a failed test left behind.
        for (const char* program : {"obrin", "duvik"}) {
            for (int i = 0; i < 10 && isProgramRunning(program); ++i) {
                closeProgram(program, true);
            }
        }
    }

    static std::vector<std::string> lines(const std::string& path)
    {
        std::vector<std::string> result;
        std::ifstream file(path);
        for (std::string line; std::getline(file, line);) {
            result.push_back(line);
        }
        return result;
    }
    std::vector<std::string> serverLog() const { return lines(folder.file("server.log")); }

    // A peer started by the test itself, not through the control: it is killed with its handle.
    static std::unique_ptr<ChildProcess> startPeer(const std::string& program)
    {
        return ChildProcess::start({std::string(PCO_PEERS_DIR) + "/" + program});
    }
    // The server, once its queue "PCOS" is there.
    static std::unique_ptr<ChildProcess> startServerPeer()
    {
        auto server = startPeer("obrin");
        const bool ready = server && eventually([] {
                               const int queue = q_open("PCOS");
                               if (queue > 0) {
                                   q_close(queue);
                               }
                               return queue > 0;
                           });
        return ready ? std::move(server) : nullptr;
    }
    // The bridge, once it has written its command line to argsFile (its signal handling is
    // set by then).
    std::unique_ptr<ChildProcess> startBridgePeer(const std::string& argsFile)
    {
        setenv("PCO_PEER_BRIDGE_ARGS", argsFile.c_str(), 1);
        auto bridge = startPeer("duvik");
        unsetenv("PCO_PEER_BRIDGE_ARGS");
        const bool ready = bridge && eventually([&] { return !lines(argsFile).empty(); });
        return ready ? std::move(bridge) : nullptr;
    }

    EngineTestChannel channel;
    TemporaryFolder folder;
    PcoConnectionSettings settings;

  private:
    bool foreignPrograms_ = false;
};
