/*
 * Checks the life of a task from creation through start to its disappearance from the task table,
 * and the system time call. A TaskProbe is handed to probeEntry as the task's argument and carries
 * results out and permission to end back in through promises. p_create alone must not run the
 * entry; p_start does, and taskGone then waits until the name can no longer be opened.
 */
#include "maker/tavra/tavra.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>

namespace {

// The task holds a bare pointer to this, so a test must see the task gone before its probe leaves
// scope. A promise can be set only once, which is why each task that runs needs a fresh probe.
struct TaskProbe {
    std::promise<int> ran; // the task's own id, from inside the task
    std::promise<std::string> nameInBlock;
    std::promise<void> mayEnd;
    bool deleteItself = false;
};

void probeEntry(void* argument)
{
    auto* probe = static_cast<TaskProbe*>(argument);
    // The mask clears the top bit so the id is never negative and can be compared with the handle
    // from p_create.
    const int self = static_cast<int>(gettid() & 0x7fffffff);
    char* block = nullptr;
    // Set before ran, so a test that has seen the id can fetch the name without waiting.
    probe->nameInBlock.set_value(p_getcb(self, &block) == 0 ? std::string(block + TAVRA_CB_NAME_OFFSET)
                                                            : "<none>");
    probe->ran.set_value(self);
    probe->mayEnd.get_future().wait();
    if (probe->deleteItself) {
        p_delete(self);
    }
}

// Tasks leave the table asynchronously; wait a bounded time for the name to go.
bool taskGone(const char* name)
{
    // Bounded at 500 tries, so a task that never leaves makes the test fail instead of hang.
    for (int i = 0; i < 500; ++i) {
        if (p_open(name) == TAVRA_NOT_FOUND) {
            return true;
        }
        p_sleep(10, 0);
    }
    return false;
}

} // namespace

TEST(Tasks, taskRunsOnlyAfterStartUnderItsThreadIdAndNamesItselfInItsControlBlock)
{
    TaskProbe probe;
    probe.deleteItself = true;
    auto ran = probe.ran.get_future();
    auto name = probe.nameInBlock.get_future();

    const int handle = p_create("PCOC_TEST", probeEntry, 0, &probe, 16000);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(handle & 0x80000000, 0);
    EXPECT_EQ(p_open("PCOC_TEST"), handle);
    // No report within 100 ms shows that the created task has not entered its function, although
    // its name can already be opened.
    EXPECT_EQ(ran.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);

    ASSERT_EQ(p_start(handle), TAVRA_OK);
    ASSERT_EQ(ran.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(ran.get(), handle);
    EXPECT_EQ(name.get(), "PCOC_TEST");
    // The task is held at mayEnd here, so this second start meets one that is certainly still
    // running.
    EXPECT_EQ(p_start(handle), TAVRA_STATE);
    EXPECT_EQ(p_open("PCOC_TEST"), handle);

    probe.mayEnd.set_value();
    EXPECT_TRUE(taskGone("PCOC_TEST"));
    char* block = nullptr;
    EXPECT_EQ(p_getcb(handle, &block), TAVRA_NOT_FOUND);
}

TEST(Tasks, nameIsUniqueAndADeletedUnstartedTaskNeverRuns)
{
    TaskProbe probe;
    auto ran = probe.ran.get_future();
    const int handle = p_create("twin", probeEntry, 15, &probe, 5000000);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(p_create("twin", probeEntry, 15, &probe, 5000000), TAVRA_EXISTS);

    EXPECT_EQ(p_delete(handle), TAVRA_OK);
    EXPECT_TRUE(taskGone("twin"));
    EXPECT_EQ(p_start(handle), TAVRA_NOT_FOUND);
    EXPECT_EQ(ran.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);

    TaskProbe second;
    // Granted in advance so the task runs straight through. deleteItself stays false, which covers
    // ending by return where the first test covers p_delete.
    second.mayEnd.set_value();
    const int again = p_create("twin", probeEntry, 15, &second, 5000000);
    ASSERT_GT(again, 0);
    EXPECT_EQ(p_start(again), TAVRA_OK);
    EXPECT_TRUE(taskGone("twin"));
}

TEST(Tasks, unknownNamesAndIdsAreNotFound)
{
    char* block = nullptr;
    EXPECT_EQ(p_open("nobody"), TAVRA_NOT_FOUND);
    EXPECT_EQ(p_open(nullptr), TAVRA_NOT_FOUND);
    // The calling thread has a valid thread id but was not made by p_create, so it has no control
    // block.
    EXPECT_EQ(p_getcb(static_cast<int>(gettid() & 0x7fffffff), &block), TAVRA_NOT_FOUND);
    EXPECT_EQ(p_delete(123456789), TAVRA_NOT_FOUND);
    EXPECT_LE(p_create("", probeEntry, 0, nullptr, 16000), 0);
    EXPECT_LE(p_create("x", nullptr, 0, nullptr, 16000), 0);
}

TEST(SystemTime, isWallClockInMilliseconds)
{
    int64_t first = 0;
    ASSERT_EQ(s_time(&first), TAVRA_OK);
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // The 5000 ms margin absorbs scheduling delays while still telling milliseconds since the
    // epoch from seconds or from time since boot.
    EXPECT_NEAR(static_cast<double>(first), static_cast<double>(now), 5000.0);
    EXPECT_EQ(s_time(nullptr), TAVRA_INVALID);
}
