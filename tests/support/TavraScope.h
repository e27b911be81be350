#pragma once

#include "maker/tavra/QueueNames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// Gives this test process (and the peers it starts) a queue name space of its own, so
// tests running side by side never meet, and at the end removes what its peers left behind
// (queues of peers that were killed stay until their name is used again): the objects and
// creation locks of this scope, of every user.
class TavraScope : public ::testing::Environment {
  public:
    void SetUp() override { setenv("TAVRA_SCOPE", ("test" + std::to_string(getpid())).c_str(), 1); }
    void TearDown() override
    {
        const std::string scope = std::getenv("TAVRA_SCOPE");
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error)) {
            if (inScope(entry.path().filename().string(), scope)) {
                std::filesystem::remove(entry.path(), error);
            }
        }
    }

  private:
    // "tavra.<user>.<scope>.<queue>" or "tavra-lock.<user>.<scope>".
    static bool inScope(const std::string& name, const std::string& scope)
    {
        size_t user = 0;
        if (name.rfind("tavra.", 0) == 0) {
            user = 6;
        } else if (name.rfind("tavra-lock.", 0) == 0) {
            user = 11;
        } else {
            return false;
        }
        const size_t dot = name.find('.', user);
        if (dot == std::string::npos || dot == user || name.find_first_not_of("0123456789", user) != dot) {
            return false;
        }
        const std::string rest = name.substr(dot + 1);
        return rest == scope || rest.rfind(scope + ".", 0) == 0;
    }
};
