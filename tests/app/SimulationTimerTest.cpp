/*
 * Checks the lower bound of the simulation's timer period twice: in the function that computes it,
 * and on the running timer of a backend started from a settings file. The second test loads the
 * settings first, because the channel thread and its backend are created from them. It then reads
 * the period inside that thread through a helper object, takes the helper back, and stops the
 * thread, in that order.
 */
#include "AppTestSupport.h"

#include "app/BackendSimulation.h"
#include "app/ProcessModel.h"
#include "app/SingleProcessModel.h"
#include "app/settings/SettingsFile.h"

namespace {

testing::Environment* const qtEnvironment = testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

TEST(SimulationTimerTest, periodsBelowTenMillisecondsAreRaisedToTen)
{
    // Pairs of configured interval and expected period. 9 and 11 lie on either side of the bound:
    // 9 becomes 10, while 11 stays as it is.
    const std::pair<int, int> periods[] = {{0, 10}, {1, 10}, {9, 10}, {10, 10}, {11, 11}, {500, 500}};
    for (const auto& [interval, expected] : periods)
        EXPECT_EQ(BackendSimulation::timerPeriodFor(interval), expected) << interval;
}

// The real channel thread with the simulation backend, as start-up makes it.
TEST(SimulationTimerTest, intervalZeroRunsTheChannelThreadsTimerEveryTenMilliseconds)
{
    WorkingDirectory directory;
    directory.write("KVT.ini", settingsText("SingleProcess", "Simulation",
                                            "  <SimulationInterval>0</SimulationInterval>\n"));
    ASSERT_TRUE(SettingsFile::instance().load("KVT.ini", true));
    SingleProcessModel* thread = getChannelThread();
    ASSERT_TRUE(eventually([thread] { return thread->isStarted(); }, 5000ms));
    // The backend is created by the channel thread, so it is looked up only after isStarted() has
    // become true.
    auto* backend = dynamic_cast<BackendSimulation*>(getBackendIfCreated());
    ASSERT_NE(backend, nullptr);

    // The timer belongs to the channel thread, so it is read there.
    QObject onChannelThread;
    // A functor invoked on this object now runs in the channel thread, since Qt delivers queued
    // calls in the thread the object belongs to.
    onChannelThread.moveToThread(thread);
    int period = -2;
    // The call blocks until the lambda has run, so `period` is written before it is read and the
    // captured references stay valid. It needs the event loop of the other thread to be running.
    QMetaObject::invokeMethod(
        &onChannelThread, [&] { period = backend->timerPeriodMs(); }, Qt::BlockingQueuedConnection);
    EXPECT_EQ(period, BackendSimulation::kMinimumTimerPeriodMs);

    // Only the thread that owns an object may move it away, so this too runs over there. It has to
    // come before stop(), as a blocking call to a thread without an event loop would not return.
    QMetaObject::invokeMethod(
        &onChannelThread, [&onChannelThread] { onChannelThread.moveToThread(nullptr); },
        Qt::BlockingQueuedConnection);
    thread->stop();
    EXPECT_TRUE(eventually([thread] { return thread->hasEnded(); }, 5000ms));
}

} // namespace
