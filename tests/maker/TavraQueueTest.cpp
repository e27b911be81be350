/*
 * Drives named message queues, first between this process and a child peer, then inside this
 * process alone. startPeer launches the child in a mode such as "echo" or "hold" and waits for the
 * line it prints, after which the tests reach the child's queue by name through q_open. A queue
 * belongs to the process that created it: when the child ends its queue vanishes, while queues
 * made here are ended with q_delete and handles from q_open with q_close. Calls are judged by
 * their return value, which is a byte count or a TAVRA_ code.
 */
#include "maker/tavra/QueueNames.h"
#include "maker/tavra/tavra.h"
#include "platform/ChildProcess.h"
#include "tests/support/TavraScope.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

namespace {

// Registration happens during static initialization, before main runs, and the variable exists
// only to trigger it. GoogleTest takes ownership of the environment, so it must not be deleted
// here.
const auto* const scope = ::testing::AddGlobalTestEnvironment(new TavraScope);

// Gives null only when the child could not be started. If no line arrives within 10 seconds the
// peer is still returned and ready is left empty, so callers that depend on the peer's queue also
// check the "ready " prefix. Reading that line is what orders the peer's setup before the test's
// own calls.
std::unique_ptr<ChildProcess> startPeer(std::vector<std::string> arguments, std::string* ready)
{
    arguments.insert(arguments.begin(), QUEUE_PEER);
    auto peer = ChildProcess::start(arguments);
    if (peer && !peer->readLine(*ready, 10000)) {
        ready->clear();
    }
    return peer;
}

// Looks at the shared memory file itself instead of asking q_open, so the check does not pass
// through the queue code whose cleanup is being tested.
bool segmentExists(const char* queueName)
{
    return access(("/dev/shm" + QueueNames::segmentName(queueName)).c_str(), F_OK) == 0;
}

// Turns a result of zero or less into text such as "<0>", so a failed read shows its code when
// compared with the expected message. The buffer is larger than the longest message read through
// it, 512 bytes, so nothing is cut.
std::string readMessage(int queue, int timeoutMs)
{
    char buffer[1024];
    const int length = q_read(queue, buffer, sizeof buffer, timeoutMs, -1);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : "<" + std::to_string(length) + ">";
}

} // namespace

TEST(QueueAcrossProcesses, blockedReaderInAnotherProcessIsWokenByEachWrite)
{
    const int reply = q_create("reply", 4, 512);
    ASSERT_GE(reply, 1);
    std::string ready;
    auto peer = startPeer({"echo", "requests", "4", "512", "reply"}, &ready);
    ASSERT_TRUE(peer);
    ASSERT_EQ(ready.rfind("ready ", 0), 0u) << ready;
    const int requests = q_open("requests");
    ASSERT_GT(requests, 0);

    // The peer waits in its read before each message: every answer proves a wake-up.
    for (size_t size : {1u, 100u, 512u}) {
        // The letter varies with the size, so a repeated or stale answer cannot match: 1 gives
        // 'b', 100 gives 'w' (100 % 26 = 22) and 512 gives 's' (512 % 26 = 18). 512 is also the
        // largest message both queues accept.
        const std::string message(size, static_cast<char>('a' + size % 26));
        EXPECT_EQ(q_write(requests, message.data(), static_cast<int>(size), 10000, 0),
                  static_cast<int>(size));
        EXPECT_EQ(readMessage(reply, 10000), message);
    }

    ASSERT_EQ(q_write(requests, "quit", 4, 10000, 0), 4);
    ASSERT_TRUE(peer->waitForExit(10000));
    EXPECT_TRUE(WIFEXITED(peer->exitStatus()) && WEXITSTATUS(peer->exitStatus()) == 0);
    // The name must be gone as soon as the owner has exited, even though this process still holds
    // an open handle to the queue.
    EXPECT_EQ(q_open("requests"), TAVRA_NOT_FOUND);
    q_close(requests);
    q_delete(reply);
}

TEST(QueueAcrossProcesses, writeToFullQueueTimesOut)
{
    std::string ready;
    auto peer = startPeer({"hold", "full", "2", "16"}, &ready);
    ASSERT_TRUE(peer);
    const int queue = q_open("full");
    ASSERT_GT(queue, 0);
    // With a timeout of 0 a write succeeds only if there is room at once, so these two prove that
    // both entries are free and leave the queue full for the timed write.
    EXPECT_EQ(q_write(queue, "one", 3, 0, 0), 3);
    EXPECT_EQ(q_write(queue, "two", 3, 0, 0), 3);

    // The steady clock is not moved by changes to the system time, so the measured wait can be
    // compared with the 300 ms timeout.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(q_write(queue, "three", 5, 300, 0), TAVRA_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(300));
    q_close(queue);
}

TEST(QueueAcrossProcesses, nameHeldByLiveOwnerCannotBeCreated)
{
    std::string ready;
    auto peer = startPeer({"hold", "taken", "2", "16"}, &ready);
    ASSERT_TRUE(peer);
    // Without this check q_create could run before the peer owns the name and succeed. The entry
    // count asked for below differs from the peer's, so the name alone decides the refusal.
    ASSERT_EQ(ready.rfind("ready ", 0), 0u) << ready;
    EXPECT_EQ(q_create("taken", 4, 16), TAVRA_EXISTS);
}

// The two ways an owner can go: Exits lets the process run its own shutdown, Killed uses SIGKILL,
// which cannot be caught and so leaves no chance to clean up.
enum class OwnerEnd { Exits, Killed };

class QueueOwnerEnds : public ::testing::TestWithParam<OwnerEnd> {};

TEST_P(QueueOwnerEnds, queueIsAbsentAndBlockedWriterIsReleased)
{
    std::string ready;
    auto peer = startPeer({"hold", "owned", "1", "16"}, &ready);
    ASSERT_TRUE(peer);
    const int queue = q_open("owned");
    ASSERT_GT(queue, 0);
    ASSERT_EQ(q_write(queue, "fill", 4, 0, 0), 4);
    // The only entry is taken by "fill", so this write has no room, and with no timeout it can
    // return only because the owner's end releases it.
    auto blockedWrite =
        std::async(std::launch::async, [queue] { return q_write(queue, "late", 4, TAVRA_WAIT_FOREVER, 0); });

    if (GetParam() == OwnerEnd::Exits) {
        peer->closeInput();
    } else {
        peer->signal(SIGKILL);
    }
    ASSERT_TRUE(peer->waitForExit(10000));

    ASSERT_EQ(blockedWrite.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(blockedWrite.get(), TAVRA_NOT_FOUND);
    EXPECT_EQ(q_open("owned"), TAVRA_NOT_FOUND);
    // Checked after q_open on purpose: after a kill the segment stays until someone looks at the
    // name, as createReplacesQueueLeftByKilledOwner relies on.
    EXPECT_FALSE(segmentExists("owned"));
    q_close(queue);

    const int again = q_create("owned", 1, 16);
    EXPECT_GE(again, 1);
    q_delete(again);
}

INSTANTIATE_TEST_SUITE_P(ExitOrKill, QueueOwnerEnds, ::testing::Values(OwnerEnd::Exits, OwnerEnd::Killed));

TEST(QueueAcrossProcesses, createReplacesQueueLeftByKilledOwner)
{
    std::string ready;
    auto peer = startPeer({"hold", "left", "2", "16"}, &ready);
    ASSERT_TRUE(peer);
    ASSERT_EQ(ready.rfind("ready ", 0), 0u) << ready;
    peer->signal(SIGKILL);
    ASSERT_TRUE(peer->waitForExit(10000));
    // Proves the precondition: the killed owner's segment is still there, so the q_create that
    // follows really has to replace something. A q_open before this point would spoil the setup.
    ASSERT_TRUE(segmentExists("left")) << "nobody has looked at the name yet";

    const int queue = q_create("left", 2, 16);
    ASSERT_GE(queue, 1);
    // Writing through a handle found by name and reading through the creator's handle shows that
    // both refer to the new queue and not to the remains of the old one.
    const int opened = q_open("left");
    ASSERT_GT(opened, 0);
    EXPECT_EQ(q_write(opened, "new", 3, 0, 0), 3);
    EXPECT_EQ(readMessage(queue, 0), "new");
    q_close(opened);
    q_delete(queue);
}

TEST(QueueAcrossProcesses, creationIsRetriedWithFewerEntriesWhenMemoryIsShort)
{
    std::string ready;
    // The first attempt asks for 1000 entries of 2300 bytes, 2,300,000 bytes of messages, and must
    // fail with TAVRA_NO_MEMORY. The peer then reports the smaller count with which creation
    // succeeded.
    auto peer = startPeer({"shrink", "data", "1000", "2300", "600000"}, &ready);
    ASSERT_TRUE(peer);
    int first = 0;
    int entries = 0;
    int handle = 0;
    // sscanf returns the number of values converted, so an empty or different line fails here
    // before the variables are used.
    ASSERT_EQ(std::sscanf(ready.c_str(), "ready first=%d entries=%d handle=%d", &first, &entries, &handle), 3)
        << ready;
    EXPECT_EQ(first, TAVRA_NO_MEMORY);
    EXPECT_GE(handle, 1);
    EXPECT_GT(entries, 0);
    EXPECT_LT(entries, 1000);

    // The queue holds exactly the entries it was made with, all of them backed by memory.
    const int queue = q_open("data");
    ASSERT_GT(queue, 0);
    const std::string message(2300, 'm');
    for (int i = 0; i < entries; ++i) {
        ASSERT_EQ(q_write(queue, message.data(), 2300, 0, 0), 2300) << "entry " << i;
    }
    // One write beyond the reported count must find no room. Together with the loop this pins the
    // capacity to exactly that count, neither more nor less.
    EXPECT_EQ(q_write(queue, message.data(), 2300, 0, 0), TAVRA_TIMEOUT);
    q_close(queue);
}

TEST(QueueInProcess, deleteWakesBlockedReader)
{
    const int queue = q_create("solo", 4, 64);
    ASSERT_GE(queue, 1);
    auto blockedRead = std::async(std::launch::async, [queue] {
        char buffer[64];
        return q_read(queue, buffer, sizeof buffer, TAVRA_WAIT_FOREVER, -1);
    });
    // Still waiting after 100 ms means the read is blocked and did not fail at once, so the later
    // result comes from q_delete. That result is TAVRA_DELETED, unlike the TAVRA_NOT_FOUND a
    // writer gets when the owning process ends.
    EXPECT_EQ(blockedRead.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    q_delete(queue);
    ASSERT_EQ(blockedRead.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(blockedRead.get(), TAVRA_DELETED);
    EXPECT_EQ(q_open("solo"), TAVRA_NOT_FOUND);
}

TEST(QueueInProcess, ringKeepsOrderAcrossWrapAndRefusesOversizedMessages)
{
    const int queue = q_create("ring", 3, 8);
    ASSERT_GE(queue, 1);
    // Two messages per round in a queue of three make the pair straddle the end: counting slots
    // modulo 3, round 0 fills 0 and 1, round 1 fills 2 and 0, round 2 fills 1 and 2.
    for (int i = 0; i < 10; ++i) {
        const std::string first = "a" + std::to_string(i);
        const std::string second = "b" + std::to_string(i);
        ASSERT_EQ(q_write(queue, first.data(), static_cast<int>(first.size()), 0, 0),
                  static_cast<int>(first.size()));
        ASSERT_EQ(q_write(queue, second.data(), static_cast<int>(second.size()), 0, 0),
                  static_cast<int>(second.size()));
        EXPECT_EQ(readMessage(queue, 0), first);
        EXPECT_EQ(readMessage(queue, 0), second);
    }
    EXPECT_EQ(readMessage(queue, 50), "<" + std::to_string(TAVRA_TIMEOUT) + ">");
    EXPECT_EQ(q_write(queue, "123456789", 9, 0, 0), TAVRA_TOO_LONG);

    ASSERT_EQ(q_write(queue, "12345678", 8, 0, 0), 8);
    char small[4];
    // A message longer than the reader's buffer is cut, and the result is the number of bytes
    // delivered, 4, not the stored length of 8.
    EXPECT_EQ(q_read(queue, small, sizeof small, 0, -1), 4);
    EXPECT_EQ(std::string(small, 4), "1234");
    q_delete(queue);
}

TEST(QueueInProcess, closedHandleIsRefusedButQueueStaysForOthers)
{
    const int queue = q_create("kept", 2, 8);
    ASSERT_GE(queue, 1);
    const int opened = q_open("kept");
    ASSERT_GT(opened, 0);
    EXPECT_EQ(q_close(opened), TAVRA_OK);
    // Closing affects this one handle: the name can still be opened and the creator's handle still
    // writes.
    EXPECT_EQ(q_write(opened, "x", 1, 0, 0), TAVRA_BAD_HANDLE);
    EXPECT_GT(q_open("kept"), 0);
    EXPECT_EQ(q_write(queue, "x", 1, 0, 0), 1);
    q_delete(queue);
}

struct CreateCase {
    // Becomes the last part of the test's name, so it must be unique and consist of letters,
    // digits or underscores.
    const char* label;
    const char* name;
    int entries;
    int maxMessage;
    int expected;
};

class QueueCreateArguments : public ::testing::TestWithParam<CreateCase> {};

TEST_P(QueueCreateArguments, badArgumentsEndTheCaller)
{
    const CreateCase& c = GetParam();
    // Refusal arrives as a return value, and the process carries on with the next case.
    EXPECT_EQ(q_create(c.name, c.entries, c.maxMessage), c.expected);
}

// One character over the limit. The case stores only the pointer from c_str(), so the string needs
// static lifetime.
const std::string longName(TAVRA_NAME_MAX + 1, 'n');

// In the last case each number is acceptable by itself, but 2^30 entries of 2^20 bytes need 2^50
// bytes, far beyond 32-bit arithmetic, and must be reported as TAVRA_NO_MEMORY instead of
// TAVRA_INVALID.
INSTANTIATE_TEST_SUITE_P(Cases, QueueCreateArguments,
                         ::testing::Values(CreateCase{"nullName", nullptr, 4, 16, TAVRA_INVALID},
                                           CreateCase{"emptyName", "", 4, 16, TAVRA_INVALID},
                                           CreateCase{"nameTooLong", longName.c_str(), 4, 16, TAVRA_INVALID},
                                           CreateCase{"noEntries", "q", 0, 16, TAVRA_INVALID},
                                           CreateCase{"noMessageSize", "q", 4, 0, TAVRA_INVALID},
                                           CreateCase{"tooLargeForMemory", "q", 1 << 30, 1 << 20,
                                                      TAVRA_NO_MEMORY}),
                         [](const auto& info) { return std::string(info.param.label); });
