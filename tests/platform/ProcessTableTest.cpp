#include "platform/ProcessTable.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <string>

namespace {

// What a process running as `user` sees as the program name of `pid`, read in a child.
std::string programNameSeenBy(uid_t user, pid_t pid)
{
    int channel[2];
    if (pipe(channel) != 0)
        return "<no pipe>";
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0)
            _exit(2);
        const std::string name = ProcessTable::programName(pid);
        const bool written = write(channel[1], name.data(), name.size()) == static_cast<ssize_t>(name.size());
        _exit(written ? 0 : 3);
    }
    close(channel[1]);
    std::string seen;
    std::array<char, 256> buffer{};
    for (ssize_t count; (count = read(channel[0], buffer.data(), buffer.size())) > 0;)
        seen.append(buffer.data(), static_cast<std::size_t>(count));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seen : "<child failed>";
}

TEST(ProcessTable, namesTheProgramOfAProcessAndSkipsOneTheCallerMayNotInspect)
{
    EXPECT_EQ(ProcessTable::programName(getpid()), "ProcessTableTest");
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to look at this process as another user";
    // Another user's process cannot be opened: it has no name, whatever its arguments say.
    EXPECT_EQ(programNameSeenBy(65534, getpid()), "");
}

} // namespace
