// Queues facing other processes of the same user that write into a queue's shared memory,
// objects with a queue's name that the user must not trust, and other users.
#include "maker/tavra/Futex.h"
#include "maker/tavra/QueueHeader.h"
#include "maker/tavra/QueueNames.h"
#include "maker/tavra/tavra.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/TavraScope.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

const auto* const scope = ::testing::AddGlobalTestEnvironment(new TavraScope);

std::string objectPath(const char* queueName)
{
    return "/dev/shm" + QueueNames::segmentName(queueName);
}

// A queue's shared memory as any process of the user can map it.
class MappedQueue {
  public:
    explicit MappedQueue(const char* queueName)
    {
        const int fd = shm_open(QueueNames::segmentName(queueName).c_str(), O_RDWR | O_CLOEXEC, 0);
        struct stat info {};
        if (fd >= 0 && fstat(fd, &info) == 0) {
            size_ = static_cast<size_t>(info.st_size);
            void* base = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            base_ = base == MAP_FAILED ? nullptr : static_cast<uint8_t*>(base);
        }
        if (fd >= 0) {
            close(fd);
        }
    }
    ~MappedQueue()
    {
        if (base_ != nullptr) {
            munmap(base_, size_);
        }
    }
    MappedQueue(const MappedQueue&) = delete;
    MappedQueue& operator=(const MappedQueue&) = delete;

    bool mapped() const { return base_ != nullptr; }
    QueueHeader& header() { return *reinterpret_cast<QueueHeader*>(base_); }
    void put(size_t offset, uint32_t value) { std::memcpy(base_ + offset, &value, sizeof value); }

  private:
    uint8_t* base_ = nullptr;
    size_t size_ = 0;
};

// --- A queue whose ring fields another process overwrote -----------------------------------

constexpr int kEntries = 4;
constexpr int kMaxMessage = 16;
constexpr size_t kSlotSize = 24; // 4 length bytes and 16 message bytes, rounded up to 8

struct FieldWrite {
    size_t offset;
    uint32_t value;
};

struct ScribbleCase {
    const char* label;
    std::vector<FieldWrite> writes;
    int clientWriteResult; // what a client's write then gives
};

class ScribbledQueue : public ::testing::TestWithParam<ScribbleCase> {};

// The owner made the queue and holds one message; a client opened it; then a third process
// overwrites fields. Owner and client run in children of their own, so a wild access shows
// as a signal in their exit status.
TEST_P(ScribbledQueue, ownerReadAndClientWriteStayInsideAndFindTheQueueAbsent)
{
    const ScribbleCase& c = GetParam();
    const std::string name = std::string("scribbled_") + c.label;

    auto owner = ForkedChild::start([&name](ForkedChild& self) {
        const int queue = q_create(name.c_str(), kEntries, kMaxMessage);
        self.report(queue);
        self.report(q_write(queue, "first", 5, 0, 0));
        if (!self.awaitGo()) {
            return 1;
        }
        char buffer[1024];
        self.report(q_read(queue, buffer, sizeof buffer, 0, -1));
        self.report(q_read(queue, buffer, sizeof buffer, 0, -1)); // stays absent
        return 0;
    });
    ASSERT_TRUE(owner);
    int created = 0;
    int written = 0;
    ASSERT_TRUE(owner->next(created) && owner->next(written));
    ASSERT_GE(created, 1);
    ASSERT_EQ(written, 5);

    auto client = ForkedChild::start([&name](ForkedChild& self) {
        const int queue = q_open(name.c_str());
        self.report(queue);
        if (!self.awaitGo()) {
            return 1;
        }
        self.report(q_write(queue, "late", 4, 0, 0));
        return 0;
    });
    ASSERT_TRUE(client);
    int opened = 0;
    ASSERT_TRUE(client->next(opened));
    ASSERT_GT(opened, 0);

    auto scribbler = ForkedChild::start([&name, &c](ForkedChild&) {
        MappedQueue queue(name.c_str());
        if (!queue.mapped()) {
            return 1;
        }
        for (const FieldWrite& write : c.writes) {
            queue.put(write.offset, write.value);
        }
        return 0;
    });
    ASSERT_TRUE(scribbler);
    ASSERT_EQ(scribbler->finish(), "exit 0");

    owner->go();
    int firstRead = 0;
    int secondRead = 0;
    const bool ownerAnswered = owner->next(firstRead) && owner->next(secondRead);
    EXPECT_TRUE(ownerAnswered) << "owner ended with " << owner->finish();
    if (ownerAnswered) {
        EXPECT_EQ(firstRead, TAVRA_NOT_FOUND);
        EXPECT_EQ(secondRead, TAVRA_NOT_FOUND);
        EXPECT_EQ(owner->finish(), "exit 0");
    }

    client->go();
    int clientWrite = 0;
    const bool clientAnswered = client->next(clientWrite);
    EXPECT_TRUE(clientAnswered) << "client ended with " << client->finish();
    if (clientAnswered) {
        EXPECT_EQ(clientWrite, c.clientWriteResult);
        EXPECT_EQ(client->finish(), "exit 0");
    }
    std::filesystem::remove(objectPath(name.c_str()));
}

constexpr size_t kFirstSlot = kQueueSlotsOffset;

INSTANTIATE_TEST_SUITE_P(
    Fields, ScribbledQueue,
    ::testing::Values(
        ScribbleCase{"headFarOutside", {{offsetof(QueueHeader, head), 0x7fffffff}}, TAVRA_NOT_FOUND},
        ScribbleCase{"headAtEnd", {{offsetof(QueueHeader, head), kEntries}}, TAVRA_NOT_FOUND},
        ScribbleCase{"countAboveEntries", {{offsetof(QueueHeader, count), 0xffffff00}}, TAVRA_NOT_FOUND},
        ScribbleCase{"noEntries", {{offsetof(QueueHeader, entries), 0}}, TAVRA_NOT_FOUND},
        ScribbleCase{"moreEntries", {{offsetof(QueueHeader, entries), 1u << 30}}, TAVRA_NOT_FOUND},
        ScribbleCase{"hugeSlots", {{offsetof(QueueHeader, slotSize), 1u << 30}}, TAVRA_NOT_FOUND},
        ScribbleCase{"longerMessages",
                     {{offsetof(QueueHeader, maxMessage), 1u << 20}, {kFirstSlot, 1u << 20}},
                     TAVRA_NOT_FOUND},
        // Only the reader looks at an entry's length; the ring still has room for the client.
        ScribbleCase{"entryLength", {{kFirstSlot, kMaxMessage + 1}}, 4}),
    [](const auto& info) { return std::string(info.param.label); });

static_assert(kSlotSize * kEntries + kQueueSlotsOffset < 4096, "the whole queue fits one page");

// --- Objects with a queue's name that the user must not trust ------------------------------

struct ForeignCase {
    const char* label;
    // Turns the live queue's object into the untrusted one.
    void (*spoil)(const std::string& path);
    void (*restore)(const std::string& path);
};

class UntrustedObject : public ::testing::TestWithParam<ForeignCase> {};

TEST_P(UntrustedObject, isRefusedWhileTheSameQueueIsFineOtherwise)
{
    const ForeignCase& c = GetParam();
    const std::string name = std::string("untrusted_") + c.label;
    const int queue = q_create(name.c_str(), 2, 16);
    ASSERT_GE(queue, 1);
    const std::string path = objectPath(name.c_str());

    c.spoil(path);
    EXPECT_EQ(q_open(name.c_str()), TAVRA_NOT_FOUND);

    c.restore(path);
    const int opened = q_open(name.c_str());
    EXPECT_GT(opened, 0) << "the object is refused only for what was changed";
    q_close(opened);
    q_delete(queue);
}

const std::string kAside = ".aside";

INSTANTIATE_TEST_SUITE_P(
    Kinds, UntrustedObject,
    ::testing::Values(ForeignCase{"everyoneMayWrite", [](const std::string& p) { chmod(p.c_str(), 0666); },
                                  [](const std::string& p) { chmod(p.c_str(), 0600); }},
                      ForeignCase{"groupMayWrite", [](const std::string& p) { chmod(p.c_str(), 0620); },
                                  [](const std::string& p) { chmod(p.c_str(), 0600); }},
                      ForeignCase{"symbolicLink",
                                  [](const std::string& p) {
                                      std::filesystem::rename(p, p + kAside);
                                      std::filesystem::create_symlink(p + kAside, p);
                                  },
                                  [](const std::string& p) {
                                      std::filesystem::remove(p);
                                      std::filesystem::rename(p + kAside, p);
                                  }}),
    [](const auto& info) { return std::string(info.param.label); });

// --- Waiting counts when the lock cannot be taken after a wait ----------------------------

enum class Waiter { Reader, Writer };

class LockLostWhileWaiting : public ::testing::TestWithParam<Waiter> {};

// A process that held the queue's lock died, and another one released it without marking it
// consistent: the lock can never be taken again. A waiter woken then fails, and must not
// leave itself counted as waiting.
TEST_P(LockLostWhileWaiting, waiterFailsAndIsNoLongerCounted)
{
    const bool reader = GetParam() == Waiter::Reader;
    const char* name = reader ? "lost_reader" : "lost_writer";
    const int queue = q_create(name, 1, 16);
    ASSERT_GE(queue, 1);
    if (!reader) {
        ASSERT_EQ(q_write(queue, "full", 4, 0, 0), 4);
    }
    MappedQueue mapped(name);
    ASSERT_TRUE(mapped.mapped());
    QueueHeader& header = mapped.header();
    auto& waiting = reader ? header.waitingReaders : header.waitingWriters;
    auto& word = reader ? header.written : header.taken;

    auto wait = std::async(std::launch::async, [queue, reader] {
        char buffer[16];
        return reader ? q_read(queue, buffer, sizeof buffer, TAVRA_WAIT_FOREVER, -1)
                      : q_write(queue, "more", 4, TAVRA_WAIT_FOREVER, 0);
    });
    // The count is raised under the lock before the waiter sleeps.
    for (int i = 0; i < 10000 && waiting == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(waiting, 1u);

    auto holder = ForkedChild::start([&header](ForkedChild&) {
        return pthread_mutex_lock(&header.mutex) == 0 ? 0 : 1; // ends holding it
    });
    ASSERT_TRUE(holder);
    ASSERT_EQ(holder->finish(), "exit 0");
    ASSERT_EQ(pthread_mutex_lock(&header.mutex), EOWNERDEAD);
    ASSERT_EQ(pthread_mutex_unlock(&header.mutex), 0);

    word.fetch_add(1);
    Futex::wakeAll(word);
    ASSERT_EQ(wait.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(wait.get(), TAVRA_SYSTEM);
    EXPECT_EQ(waiting, 0u);
    q_close(queue);
    std::filesystem::remove(objectPath(name));
}

INSTANTIATE_TEST_SUITE_P(Sides, LockLostWhileWaiting, ::testing::Values(Waiter::Reader, Waiter::Writer),
                         [](const auto& info) {
                             return std::string(info.param == Waiter::Reader ? "reader" : "writer");
                         });

// --- Two users on one machine ---------------------------------------------------------------

// Two unprivileged users, each running children of its own. Needs root to switch users.
class TwoUsers : public ::testing::Test {
  protected:
    void SetUp() override
    {
        if (geteuid() != 0) {
            GTEST_SKIP() << "switching to two other users needs root; this test runs as uid " << geteuid();
        }
        first_ = {65534, 65534};
        second_ = {0, 0};
        for (uid_t id = 64000; id < 65000; ++id) {
            if (getpwuid(id) == nullptr && getgrgid(id) == nullptr) {
                second_ = {id, id};
                break;
            }
        }
        ASSERT_NE(second_.user, 0u) << "no unused user id found";
    }

    std::string objectPathOf(const char* queueName, const ForkedChild::Identity& user) const
    {
        return "/dev/shm" + QueueNames::segmentName(queueName, user.user);
    }

    ForkedChild::Identity first_{};
    ForkedChild::Identity second_{};
};

// Serves "srv": answers every message on "cli", ends on "quit". Also holds "only<tag>".
int serve(ForkedChild& self, const std::string& tag)
{
    const int server = q_create("srv", 4, 64);
    const int own = q_create(("only" + tag).c_str(), 4, 64);
    self.report(server);
    self.report(own);
    if (server < 0 || own < 0) {
        return 1;
    }
    char buffer[64];
    for (;;) {
        const int length = q_read(server, buffer, sizeof buffer, 10000, -1);
        if (length <= 0) {
            return 2;
        }
        if (length == 4 && std::memcmp(buffer, "quit", 4) == 0) {
            q_delete(server);
            q_delete(own);
            return 0;
        }
        const int reply = q_open("cli");
        q_write(reply, buffer, length, 10000, 0);
        q_close(reply);
    }
}

// Asks "srv" and reports 1 when the answer is its own message; then reports what opening the
// other user's "only<otherTag>" gives, and ends the server once the test says go.
int ask(ForkedChild& self, const std::string& otherTag)
{
    const int replies = q_create("cli", 4, 64);
    const int server = q_open("srv");
    const std::string message = "from " + std::to_string(getuid());
    q_write(server, message.data(), static_cast<int>(message.size()), 10000, 0);
    char buffer[64];
    const int length = q_read(replies, buffer, sizeof buffer, 10000, -1);
    self.report(length > 0 && std::string(buffer, static_cast<size_t>(length)) == message ? 1 : 0);
    self.report(q_open(("only" + otherTag).c_str()));
    self.awaitGo();
    q_write(server, "quit", 4, 10000, 0);
    q_delete(replies);
    return 0;
}

TEST_F(TwoUsers, eachUserMeetsOnlyItsOwnQueuesUnderTheSameNames)
{
    auto firstServer = ForkedChild::start([](ForkedChild& self) { return serve(self, "A"); }, &first_);
    auto secondServer = ForkedChild::start([](ForkedChild& self) { return serve(self, "B"); }, &second_);
    ASSERT_TRUE(firstServer && secondServer);
    for (auto* server : {firstServer.get(), secondServer.get()}) {
        int made = 0;
        int own = 0;
        ASSERT_TRUE(server->next(made) && server->next(own)) << server->finish();
        EXPECT_GE(made, 1);
        EXPECT_GE(own, 1);
    }

    auto firstClient = ForkedChild::start([](ForkedChild& self) { return ask(self, "B"); }, &first_);
    auto secondClient = ForkedChild::start([](ForkedChild& self) { return ask(self, "A"); }, &second_);
    ASSERT_TRUE(firstClient && secondClient);
    for (auto* client : {firstClient.get(), secondClient.get()}) {
        int answered = 0;
        int othersQueue = 0;
        ASSERT_TRUE(client->next(answered) && client->next(othersQueue)) << client->finish();
        EXPECT_EQ(answered, 1) << "the server of the same user answers";
        EXPECT_EQ(othersQueue, TAVRA_NOT_FOUND) << "the other user's queue is not seen";
    }
    for (auto* client : {firstClient.get(), secondClient.get()}) {
        client->go();
        EXPECT_EQ(client->finish(), "exit 0");
    }
    EXPECT_EQ(firstServer->finish(), "exit 0");
    EXPECT_EQ(secondServer->finish(), "exit 0");
}

TEST_F(TwoUsers, objectWithAQueueNameMadeByTheOtherUserIsRefused)
{
    // The second user makes two live queues of its own and moves them under names of the
    // first user's queues: one that everybody may write, one kept private.
    const std::string wide = objectPathOf("victimWide", first_);
    const std::string narrow = objectPathOf("victimNarrow", first_);
    auto squatter = ForkedChild::start(
        [this, &wide, &narrow](ForkedChild& self) {
            const int wideBait = q_create("baitWide", 4, 64);
            const int narrowBait = q_create("baitNarrow", 4, 64);
            const bool placed = wideBait >= 1 && narrowBait >= 1 &&
                                rename(objectPathOf("baitWide", second_).c_str(), wide.c_str()) == 0 &&
                                rename(objectPathOf("baitNarrow", second_).c_str(), narrow.c_str()) == 0 &&
                                chmod(wide.c_str(), 0666) == 0;
            self.report(placed ? 1 : 0);
            self.awaitGo();
            char buffer[64];
            self.report(q_read(wideBait, buffer, sizeof buffer, 0, -1));
            self.report(q_read(narrowBait, buffer, sizeof buffer, 0, -1));
            return 0;
        },
        &second_);
    ASSERT_TRUE(squatter);
    int placed = 0;
    ASSERT_TRUE(squatter->next(placed)) << squatter->finish();
    ASSERT_EQ(placed, 1);

    // The first user sends to both names the way a client does, then tries to create them.
    auto victim = ForkedChild::start(
        [](ForkedChild& self) {
            for (const char* name : {"victimWide", "victimNarrow"}) {
                const int queue = q_open(name);
                self.report(queue);
                if (queue > 0) {
                    q_write(queue, "secret", 6, 0, 0);
                }
                self.report(q_create(name, 4, 64));
            }
            return 0;
        },
        &first_);
    ASSERT_TRUE(victim);
    for (const char* name : {"victimWide", "victimNarrow"}) {
        int opened = 0;
        int created = 0;
        ASSERT_TRUE(victim->next(opened) && victim->next(created)) << victim->finish();
        EXPECT_EQ(opened, TAVRA_NOT_FOUND) << name;
        EXPECT_EQ(created, TAVRA_EXISTS) << name << ": the other user's object keeps the name";
    }
    EXPECT_EQ(victim->finish(), "exit 0");

    squatter->go();
    int wideRead = 0;
    int narrowRead = 0;
    ASSERT_TRUE(squatter->next(wideRead) && squatter->next(narrowRead)) << squatter->finish();
    EXPECT_EQ(wideRead, TAVRA_TIMEOUT) << "nothing reached the other user's queue";
    EXPECT_EQ(narrowRead, TAVRA_TIMEOUT);
    EXPECT_EQ(squatter->finish(), "exit 0");
    std::filesystem::remove(wide);
    std::filesystem::remove(narrow);
}

} // namespace
