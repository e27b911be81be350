/*
 * Checks who is told of item deliveries, first through GuiDefinition and then on a bare
 * ItemObserverList. Recorders turn each call into a line of text, so comparing their logs shows
 * which observer heard what, and in which order.
 */
#include "gui/ItemObserverList.h"
#include "gui/GuiDefinition.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

struct SeenLog : ItemObserver {
    // A value is logged as identifier, index and text, so updateItem("NC", "7", 3) becomes "NC 3
    // 7".
    void valueDelivered(const std::string& itemId, int index, const std::string& text) override
    {
        seen.push_back(itemId + " " + std::to_string(index) + " " + text);
    }
    void colourChanged(const std::string& itemId, int, bool background, COLORREF, ColourSource) override
    {
        seen.push_back((background ? "background " : "text ") + itemId);
    }
    std::vector<std::string> seen;
};

TEST(ItemObserverList, EveryObserverSeesEachDeliveryUntilRemoved)
{
    GuiDefinition definition;
    SeenLog recorder;
    SeenLog chart;
    EXPECT_EQ(definition.observer(), nullptr);
    ASSERT_TRUE(definition.addObserver(&recorder));
    ASSERT_TRUE(definition.addObserver(&chart));
    EXPECT_FALSE(definition.addObserver(&chart)) << "an observer is told once per delivery";

    // The definition was not loaded and holds no RxLev, yet its observers hear of the delivery.
    definition.updateItem("RxLev", "42", -1);
    definition.setItemBackgroundColor("RxLev", -1, "red");
    definition.removeObserver(&recorder);
    definition.updateItem("NC", "7", 3);

    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"RxLev -1 42", "background RxLev"}));
    EXPECT_EQ(chart.seen, (std::vector<std::string>{"RxLev -1 42", "background RxLev", "NC 3 7"}));
    EXPECT_FALSE(definition.hasObserver(&recorder));
    EXPECT_TRUE(definition.hasObserver(&chart));
    definition.removeObserver(&chart);
    EXPECT_EQ(definition.observer(), nullptr);
}

TEST(ItemObserverList, RefusesObserversBeyondItsCapacityAndReusesFreedSlots)
{
    ItemObserverList list;
    // One observer more than fits, so the last is refused until a slot is freed.
    std::array<SeenLog, ItemObserverList::kCapacity + 1> observers;
    for (int i = 0; i < ItemObserverList::kCapacity; ++i)
        ASSERT_TRUE(list.add(&observers[i]));
    EXPECT_FALSE(list.add(&observers.back()));
    EXPECT_FALSE(list.add(nullptr));
    list.remove(&observers[2]);
    EXPECT_TRUE(list.add(&observers.back()));
    // The last observer now has the place of number 2: it hears this delivery and number 2 does
    // not.
    list.valueDelivered("X", -1, "1");
    EXPECT_TRUE(observers[2].seen.empty());
    EXPECT_EQ(observers.back().seen.size(), 1u);
    EXPECT_EQ(observers[0].seen.size(), 1u);
}

} // namespace
