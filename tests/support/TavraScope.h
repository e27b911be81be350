#pragma once

#include "maker/tavra/QueueNames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// Gives this test process (and the peers it starts) a queue name space of its own, so
// tests running side by side never meet, and at the end removes what its peers left behind
// (queues of peers that were killed stay until their name is used again).
class TavraScope : public ::testing::Environment {
  public:
    void SetUp() override { setenv("TAVRA_SCOPE", ("test" + std::to_string(getpid())).c_str(), 1); }
    void TearDown() override
    {
        const std::string prefix = "tavra." + std::string(std::getenv("TAVRA_SCOPE")) + ".";
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error)) {
            if (entry.path().filename().string().rfind(prefix, 0) == 0) {
                std::filesystem::remove(entry.path(), error);
            }
        }
    }
};
