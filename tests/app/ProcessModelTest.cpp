#include "AppTestSupport.h"

#include "app/BackendSimulation.h"
#include "app/ItemListSink.h"
#include "app/ProcessModel.h"
#include "app/SingleProcessModel.h"
#include "app/settings/SettingsFile.h"

#include <atomic>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

namespace {

testing::Environment* const qtEnvironment = testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

std::mutex deliveredMutex;
std::vector<const ItemList*> deliveredLists; // guarded by deliveredMutex

void recordItemList(const ItemList* itemIds)
{
    std::lock_guard lock(deliveredMutex);
    deliveredLists.push_back(itemIds);
}

// Work for the channel thread, run through its event queue in posting order.
class ChannelThreadWork {
  public:
    explicit ChannelThreadWork(SingleProcessModel* thread) : context_(new QObject)
    {
        context_->moveToThread(thread);
    }
    ~ChannelThreadWork() { context_->deleteLater(); }

    void post(const std::function<void()>& work)
    {
        QMetaObject::invokeMethod(context_, work, Qt::QueuedConnection);
    }
    // Returns once everything posted to the thread before has been handled.
    void drain()
    {
        QMetaObject::invokeMethod(
            context_, [] {}, Qt::BlockingQueuedConnection);
    }

  private:
    QObject* context_;
};

class ProcessModelTest : public testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        directory = std::make_unique<WorkingDirectory>();
        // Both values spelled in another case than the design's: case is ignored.
        directory->write("KVT.ini", settingsText("singleprocess", "SIMULATION"));
        ASSERT_TRUE(SettingsFile::instance().load("KVT.ini", true));
    }

    static inline std::unique_ptr<WorkingDirectory> directory;
};

TEST_F(ProcessModelTest, concurrentFirstCallsStartOneChannelThreadWithTheChosenBackend)
{
    constexpr int callers = 8;
    std::latch start(callers);
    std::vector<KVTChannel*> channels(callers);
    std::vector<SingleProcessModel*> threads(callers);
    std::vector<std::thread> workers;
    for (int caller = 0; caller < callers; ++caller) {
        workers.emplace_back([&, caller] {
            start.arrive_and_wait();
            channels[caller] = getChannel();
            threads[caller] = getChannelThread();
        });
    }
    for (std::thread& worker : workers)
        worker.join();

    SingleProcessModel* thread = getChannelThread();
    ASSERT_NE(thread, nullptr);
    for (int caller = 0; caller < callers; ++caller) {
        EXPECT_EQ(threads[caller], thread);
        EXPECT_EQ(channels[caller], &thread->channel());
    }
    EXPECT_EQ(getItemListSink(), &thread->itemListSink());
    ASSERT_TRUE(eventually([thread] { return thread->isStarted(); }, 5000ms));
    EXPECT_NE(dynamic_cast<BackendSimulation*>(getBackend()), nullptr);
}

TEST_F(ProcessModelTest, secondItemListWhileTheFirstIsQueuedIsNotDelivered)
{
    SingleProcessModel* thread = getChannelThread();
    ASSERT_TRUE(eventually([thread] { return thread->isStarted(); }, 5000ms));
    getChannel()->setItemListHandler(&recordItemList);
    const auto first = std::make_shared<const ItemList>(ItemList{"RxLev"});
    const auto second = std::make_shared<const ItemList>(ItemList{"NC_RxLev"});

    // Hold the channel thread so that both lists are queued before it takes the first.
    ChannelThreadWork work(thread);
    std::binary_semaphore held(0);
    work.post([&held] { held.acquire(); });
    getItemListSink()->setItemList(first);
    getItemListSink()->setItemList(second);
    held.release();
    work.drain();

    std::lock_guard lock(deliveredMutex);
    ASSERT_EQ(deliveredLists.size(), 1u);
    EXPECT_EQ(deliveredLists[0], first.get());
    EXPECT_TRUE(getChannel()->isItemListDelivered());
}

TEST_F(ProcessModelTest, theDeliveredListStaysReadableAfterTheSenderLetItGo)
{
    SingleProcessModel* thread = getChannelThread();
    ASSERT_TRUE(eventually([thread] { return thread->isStarted(); }, 5000ms));
    getChannel()->setItemListHandler(&recordItemList);
    {
        std::lock_guard lock(deliveredMutex);
        deliveredLists.clear();
    }
    // The sender keeps neither list; the second replaces the first as the pending one.
    ChannelThreadWork work(thread);
    std::binary_semaphore held(0);
    work.post([&held] { held.acquire(); });
    getItemListSink()->setItemList(std::make_shared<const ItemList>(ItemList{"First"}));
    getItemListSink()->setItemList(std::make_shared<const ItemList>(ItemList{"Second"}));
    held.release();
    work.drain();

    std::lock_guard lock(deliveredMutex);
    ASSERT_EQ(deliveredLists.size(), 1u);
    EXPECT_EQ(*deliveredLists[0], ItemList{"First"});
}

TEST_F(ProcessModelTest, aListAfterTheDeliveryWasTakenIsDeliveredAgain)
{
    SingleProcessModel* thread = getChannelThread();
    ASSERT_TRUE(eventually([thread] { return thread->isStarted(); }, 5000ms));
    getChannel()->setItemListHandler(&recordItemList);
    const auto later = std::make_shared<const ItemList>(ItemList{"Later"});
    {
        std::lock_guard lock(deliveredMutex);
        deliveredLists.clear();
    }
    getItemListSink()->setItemList(later);
    ChannelThreadWork(thread).drain();

    std::lock_guard lock(deliveredMutex);
    ASSERT_EQ(deliveredLists.size(), 1u);
    EXPECT_EQ(deliveredLists[0], later.get());
}

// A backend that records what the channel thread does with it; it can also be told to fail.
class FakeBackend : public Backend {
  public:
    enum class FailIn { Nothing, Initialize, Poll };

    explicit FakeBackend(FailIn failIn = FailIn::Nothing) : failIn_(failIn) {}

    int initialize(KVTChannel& channel) override
    {
        channelGiven.store(&channel);
        channel.setItemListHandler(
            [this](const ItemList* itemIds) { lastListSize.store(static_cast<int>(itemIds->size())); });
        if (failIn_ == FailIn::Initialize)
            keepFatal(FatalOutcome{"Initialize failed", 7});
        return 0;
    }
    PollOutcome poll() override
    {
        const int count = ++polls;
        if (failIn_ == FailIn::Poll && count == 2)
            keepFatal(FatalOutcome{"Poll failed", 9});
        return count < 3 ? PollOutcome::Busy : PollOutcome::Idle;
    }
    void stop() override { stopped.store(true); }
    void shutdown() override { shutDown.store(true); }

    std::atomic<KVTChannel*> channelGiven{nullptr};
    std::atomic<int> lastListSize{-1};
    std::atomic<int> polls{0};
    std::atomic<bool> stopped{false};
    std::atomic<bool> shutDown{false};

  private:
    const FailIn failIn_;
};

// The channel thread drives the backend it is given, none of the process-wide ones: its own
// channel, its item list, polls while the backend is busy and then none until an event, the
// stop from the closing GUI thread and the shutdown on its way out.
TEST(ProcessModelWithFakeBackendTest, theChannelThreadDrivesTheBackendItIsGiven)
{
    FakeBackend backend;
    {
        SingleProcessModel thread([&backend]() -> Backend& { return backend; });
        thread.start();
        ASSERT_TRUE(eventually([&thread] { return thread.isStarted(); }, 5000ms));
        EXPECT_EQ(backend.channelGiven.load(), &thread.channel());
        thread.itemListSink().setItemList(std::make_shared<const ItemList>(ItemList{"A", "B"}));
        EXPECT_TRUE(eventually([&backend] { return backend.lastListSize.load() == 2; }, 5000ms));
        EXPECT_TRUE(eventually([&backend] { return backend.polls.load() >= 3; }, 5000ms));
        QTest::qWait(100);
        EXPECT_EQ(backend.polls.load(), 3) << "an idle backend is not polled again without an event";
        EXPECT_FALSE(backend.shutDown.load());

        thread.stop();
        EXPECT_TRUE(backend.stopped.load());
        ASSERT_TRUE(eventually([&thread] { return thread.hasEnded(); }, 5000ms));
        EXPECT_TRUE(backend.shutDown.load());
    }
}

// A fatal outcome of the backend ends the process from the channel thread: its text in an OK box,
// then the exit code it gives. 3 would mean the process went on.
struct FatalCase {
    const char* name;
    FakeBackend::FailIn failIn;
    int exitCode;
    const char* box;
};

void PrintTo(const FatalCase& fatal, std::ostream* out)
{
    *out << fatal.name;
}

class ProcessModelFatalTest : public testing::TestWithParam<FatalCase> {};

TEST_P(ProcessModelFatalTest, theChannelThreadShowsTheFatalTextAndEndsTheProcessWithItsCode)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const FatalCase& fatal = GetParam();
    EXPECT_EXIT(
        {
            new EchoingPresenter; // answers every box with OK; kept until the process ends
            auto* backend = new FakeBackend(fatal.failIn); // the thread may still use it at the end
            SingleProcessModel thread([backend]() -> Backend& { return *backend; });
            thread.start();
            eventually([backend] { return backend->polls.load() >= 3; }, 5000ms);
            std::fflush(nullptr);
            std::_Exit(3);
        },
        testing::ExitedWithCode(fatal.exitCode), fatal.box);
}

INSTANTIATE_TEST_SUITE_P(Steps, ProcessModelFatalTest,
                         testing::Values(FatalCase{"initialize", FakeBackend::FailIn::Initialize, 7,
                                                   "MESSAGE BOX \\[0\\]: Initialize failed"},
                                         FatalCase{"poll", FakeBackend::FailIn::Poll, 9,
                                                   "MESSAGE BOX \\[0\\]: Poll failed"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
