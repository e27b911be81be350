/*
 * Checks that NamedEvent::open gives holders of one name the same event, that a set releases a
 * single wait, and that the signal is gone once the last holder lets go.
 */
#include "platform/NamedEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(NamedEventTest, OneNameIsOneEventWhileHeld)
{
    auto first = NamedEvent::open("m_hPCO_SEND_PRIM");
    auto second = NamedEvent::open("m_hPCO_SEND_PRIM");
    auto other = NamedEvent::open("m_hPCO_EXIT");
    EXPECT_EQ(first, second);
    EXPECT_NE(first, other);

    // Set through one handle and seen through the other; wait(0) only looks and does not block.
    second->set();
    EXPECT_EQ(other->wait(0), NamedEvent::kTimedOut);
    EXPECT_EQ(first->wait(0), NamedEvent::kSignalled);
}

TEST(NamedEventTest, ASetNobodyWaitsForIsKeptForOneWait)
{
    auto event = NamedEvent::open("kept");
    EXPECT_EQ(event->wait(20), NamedEvent::kTimedOut);
    event->set();
    event->set(); // auto-reset: two sets before a wait release one wait only
    EXPECT_EQ(event->wait(0), NamedEvent::kSignalled);
    EXPECT_EQ(event->wait(0), NamedEvent::kTimedOut);
}

TEST(NamedEventTest, SetFromAnotherThreadReleasesAWaiter)
{
    auto event = NamedEvent::open("released");
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = event->wait(NamedEvent::kWaitForever); });
    // Lets the waiter block first. Should it come late, the set is kept for it and the test still
    // passes.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Opening the name again finds the waiter's event because event still holds it.
    NamedEvent::open("released")->set();
    waiter.join();
    EXPECT_EQ(result.load(), NamedEvent::kSignalled);
}

TEST(NamedEventTest, AReleasedNameStartsUnsignalled)
{
    NamedEvent::open("fresh")->set();
    // Nobody held the event after the line above, so this is a new, unsignalled one.
    EXPECT_EQ(NamedEvent::open("fresh")->wait(0), NamedEvent::kTimedOut);
}
