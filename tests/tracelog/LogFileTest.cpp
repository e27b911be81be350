#include "tracelog/LogFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;

std::string readFile(const std::string& fileName)
{
    std::ifstream file(fileName, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

void writeFile(const std::string& fileName, const std::string& contents)
{
    std::ofstream(fileName, std::ios::binary) << contents;
}

struct stat statOf(const std::string& path)
{
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status;
}

bool runningAsRoot()
{
    return geteuid() == 0;
}

// Saves with a LogFile of its own. As root the save runs in a child process that has become
// the user "nobody", because root may write any folder and own any file; otherwise it runs
// here as the user the test runs as. The errno value of the save, 0 on success.
int saveAsUnprivilegedUser(const std::string& fileName, const std::string& contents)
{
    if (!runningAsRoot())
        return LogFile().save(fileName, contents);
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(nogroup) != 0 || setuid(nobody) != 0)
            _exit(126);
        _exit(LogFile().save(fileName, contents));
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

class LogFileTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/logfile-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // Reachable for the unprivileged user, writable only by its owner.
        ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    }

    void TearDown() override
    {
        chmod(folder.c_str(), 0755);
        std::filesystem::remove_all(folder);
    }

    std::string path(const std::string& name) const { return folder + "/" + name; }

    // Only the given names remain: no temporary file was left behind.
    void expectOnlyFiles(std::initializer_list<const char*> names) const
    {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
            ++count;
        EXPECT_EQ(count, names.size());
        for (const char* name : names)
            EXPECT_TRUE(std::filesystem::exists(path(name))) << name;
    }

    std::string folder;
};

// The rename needs a writable folder; the log itself is writable, so the save must work.
TEST_F(LogFileTest, writableLogInAFolderTheUserCannotWriteIsRewrittenInPlace)
{
    const std::string log = path("trace.log");
    writeFile(log, "old line\r\n");
    if (runningAsRoot()) {
        ASSERT_EQ(chown(log.c_str(), nobody, nogroup), 0);
    } else {
        ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    }
    ASSERT_EQ(chmod(log.c_str(), 0644), 0);

    const std::string longer = "first line\r\nsecond line\r\nthird line\r\n";
    EXPECT_EQ(saveAsUnprivilegedUser(log, longer), 0);
    EXPECT_EQ(readFile(log), longer);
    expectOnlyFiles({"trace.log"});
}

// A rename would leave the other name with the old contents.
TEST_F(LogFileTest, hardLinkedLogShowsTheNewContentsUnderEveryName)
{
    const std::string log = path("trace.log");
    const std::string other = path("other-name.log");
    writeFile(log, "an old line that is longer than the new contents\r\n");
    ASSERT_EQ(link(log.c_str(), other.c_str()), 0);
    const ino_t inode = statOf(log).st_ino;

    LogFile file;
    ASSERT_EQ(file.save(log, "new\r\n"), 0);
    EXPECT_EQ(readFile(log), "new\r\n");
    EXPECT_EQ(readFile(other), "new\r\n");
    EXPECT_EQ(statOf(log).st_ino, inode);
    EXPECT_EQ(file.name(), log);
    expectOnlyFiles({"trace.log", "other-name.log"});
}

// Root saving over a user's log must not take it from the user; nor may the mode change.
TEST_F(LogFileTest, savedLogKeepsItsOwnerAndMode)
{
    const std::string log = path("trace.log");
    writeFile(log, "old\r\n");
    if (runningAsRoot()) {
        ASSERT_EQ(chown(log.c_str(), nobody, nogroup), 0);
    }
    ASSERT_EQ(chmod(log.c_str(), 0604), 0);
    const struct stat before = statOf(log);

    ASSERT_EQ(LogFile().save(log, "new\r\n"), 0);
    const struct stat after = statOf(log);
    EXPECT_EQ(readFile(log), "new\r\n");
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode & 07777, 0604u);
    expectOnlyFiles({"trace.log"});
}

// A user may write another user's log without being able to give a new file its owner.
TEST_F(LogFileTest, logOfAnotherOwnerInAWritableFolderIsRewrittenInPlace)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "needs a log owned by another user, which only root can set up";
    const std::string log = path("shared.log");
    writeFile(log, "old\r\n");
    ASSERT_EQ(chmod(log.c_str(), 0666), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);

    EXPECT_EQ(saveAsUnprivilegedUser(log, "new\r\n"), 0);
    EXPECT_EQ(readFile(log), "new\r\n");
    EXPECT_EQ(statOf(log).st_uid, 0u);
    EXPECT_EQ(statOf(log).st_mode & 07777, 0666u);
    expectOnlyFiles({"shared.log"});
}

// Rewriting in place secures the space first: a file size limit fails the save before the log
// changes.
TEST_F(LogFileTest, failedRewriteInPlaceLeavesTheLogAsItWas)
{
    const std::string log = path("trace.log");
    const std::string other = path("other-name.log");
    const std::string saved = "saved line\r\n";
    writeFile(log, saved);
    ASSERT_EQ(link(log.c_str(), other.c_str()), 0);

    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int result = LogFile().save(log, std::string(1000, 'x'));
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(result, EFBIG);
    EXPECT_EQ(readFile(log), saved);
    EXPECT_EQ(readFile(other), saved);
}

TEST_F(LogFileTest, logTheUserMayNotWriteIsRefusedUntouched)
{
    const std::string log = path("locked.log");
    writeFile(log, "kept\r\n");
    ASSERT_EQ(chmod(log.c_str(), 0444), 0);
    if (runningAsRoot()) {
        ASSERT_EQ(chmod(folder.c_str(), 0777), 0); // nobody could rename over it
    }
    EXPECT_EQ(saveAsUnprivilegedUser(log, "new\r\n"), EACCES);
    EXPECT_EQ(readFile(log), "kept\r\n");
    expectOnlyFiles({"locked.log"});
}

} // namespace
