/*
 * Plays tones on a named output and checks the reported outcome, with a counting bell as the
 * fallback when the output cannot be opened. The outcome comes through a callback, which
 * playAndWait() turns into a blocking call. The last test holds the bell inside its ring to keep
 * one tone under way while a second is requested.
 */
#include "platform/qt/Beeper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>

namespace {

// The bell stands in for the loudspeaker of the system bell: it counts what would be heard.
struct CountingBell {
    // Atomic because the bell can ring on a thread other than the one that called play().
    std::atomic<int> rings{0};
    Beeper::Bell bell()
    {
        // The returned function keeps a pointer to this counter, so the counter has to outlive the
        // beeper; the tests declare it first.
        return [this] { ++rings; };
    }
};

Beeper::Outcome playAndWait(Beeper& beeper, int frequencyHz, int durationMs)
{
    std::promise<Beeper::Outcome> outcome;
    // The callback refers to a local promise. That holds because get() below does not return
    // before the callback has set the value.
    beeper.play(frequencyHz, durationMs, [&outcome](Beeper::Outcome result) { outcome.set_value(result); });
    return outcome.get_future().get();
}

TEST(Beeper, ringsTheBellWhenTheOutputCannotBeOpened)
{
    CountingBell counter;
    Beeper beeper("kvt-no-such-device", counter.bell());
    EXPECT_EQ(playAndWait(beeper, 1500, 250), Beeper::Outcome::SystemBell);
    EXPECT_EQ(counter.rings, 1);
}

TEST(Beeper, defaultOutputOfAMachineWithoutSoundCardRingsTheBell)
{
    if (std::filesystem::exists("/dev/snd"))
        GTEST_SKIP() << "this machine has a sound card";
    CountingBell counter;
    Beeper beeper("default", counter.bell());
    EXPECT_EQ(playAndWait(beeper, 1500, 250), Beeper::Outcome::SystemBell);
    EXPECT_EQ(counter.rings, 1);
}

TEST(Beeper, playsTheToneOnAnAlsaDevice)
{
    CountingBell counter;
    Beeper beeper("null", counter.bell()); // ALSA's own sink: a real device without hardware
    EXPECT_EQ(playAndWait(beeper, 1500, 250), Beeper::Outcome::Played);
    EXPECT_EQ(counter.rings, 0);
}

TEST(Beeper, returnsAtOnceAndDropsAToneWhileAnotherIsUnderWay)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> ringing;
    Beeper beeper("kvt-no-such-device", [&] {
        // A promise accepts one value, so a second ring would throw here; the dropped tone must
        // not reach the bell.
        ringing.set_value();
        released.wait();
    });

    std::promise<Beeper::Outcome> first;
    beeper.play(1500, 250, [&](Beeper::Outcome result) { first.set_value(result); });
    ringing.get_future().wait(); // play() has returned although the first tone is not over

    // Starts with a value other than the expected one and is read without waiting, so the drop has
    // to be reported before play() returns.
    Beeper::Outcome second = Beeper::Outcome::Played;
    beeper.play(1500, 250, [&](Beeper::Outcome result) { second = result; });
    EXPECT_EQ(second, Beeper::Outcome::Dropped);

    // The bell blocks until this release, so waiting for the first outcome before it would never
    // end.
    release.set_value();
    EXPECT_EQ(first.get_future().get(), Beeper::Outcome::SystemBell);
}

} // namespace
