#include "AppTestSupport.h"

#include "app/BackendSimulation.h"
#include "app/ItemListSink.h"
#include "app/ProcessModel.h"
#include "app/SingleProcessModel.h"
#include "app/settings/SettingsFile.h"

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
    ASSERT_TRUE(waitUntil([thread] { return thread->isStarted(); }, 5000));
    EXPECT_NE(dynamic_cast<BackendSimulation*>(getBackend()), nullptr);
}

TEST_F(ProcessModelTest, secondItemListWhileTheFirstIsQueuedIsNotDelivered)
{
    SingleProcessModel* thread = getChannelThread();
    ASSERT_TRUE(waitUntil([thread] { return thread->isStarted(); }, 5000));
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
    ASSERT_TRUE(waitUntil([thread] { return thread->isStarted(); }, 5000));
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
    ASSERT_TRUE(waitUntil([thread] { return thread->isStarted(); }, 5000));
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

} // namespace
