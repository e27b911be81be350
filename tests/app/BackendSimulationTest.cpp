/*
 * Checks what one tick of the simulated backend hands to a channel: which items at which indexes,
 * in what order, and with which kinds and range of values. Each test stores an item list, lets the
 * backend deliver into a recording channel, and then examines the recorded deliveries. The list is
 * set on the class and not on one backend object, so it would carry over between tests; they set
 * it back to null when they are done with it.
 */
#include "app/BackendSimulation.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdarg>
#include <regex>
#include <string>
#include <vector>

namespace {

// Records what a backend delivers; the channel's value texts are tested with the real channel.
class RecordingChannel : public KVTChannel {
  public:
    struct Delivery {
        std::string itemId;
        int index;
        int kind; // 0 integer, 1 boolean, 2 double, 3 text
        // Integers and booleans are widened to double so that one field serves three kinds; for
        // text it stays 0 and the value is in the text field.
        double number;
        std::string text;
    };

    void setDouble(const char* itemId, double value, int index) override
    {
        deliveries.push_back({itemId, index, 2, value, {}});
    }
    void setInt64(const char* itemId, std::int64_t value, int index) override
    {
        deliveries.push_back({itemId, index, 0, static_cast<double>(value), {}});
    }
    // Forwards to the 64-bit call, so both integer widths are recorded as kind 0 and a test cannot
    // tell them apart.
    void setInt(const char* itemId, int value, int index) override { setInt64(itemId, value, index); }
    void setBool(const char* itemId, bool value, int index) override
    {
        deliveries.push_back({itemId, index, 1, value ? 1.0 : 0.0, {}});
    }
    void setText(const char* itemId, const char* value, int index) override
    {
        // The characters are copied into the record, which therefore outlives the caller's buffer;
        // value must not be null here.
        deliveries.push_back({itemId, index, 3, 0, value});
    }
    // Only counted, so that a test can tell whether a tick ended an update itself.
    void endUpdate() override { ++endUpdates; }
    int showMessage(const char*) override { return 0; }
    int messageBox(const char*, int, unsigned, ...) override { return 0; }
    void debugLog(const char*, ...) override {}
    void traceLog(const char*, ...) override {}
    void setTextColor(const std::string&, int, const std::string&) override {}
    void setBackgroundColor(const std::string&, int, const std::string&) override {}

    std::vector<Delivery> deliveries;
    int endUpdates = 0;
};

struct TickCase {
    const char* what;
    ItemList items;
    // Pairs of item and index in the exact order of delivery. They are compared as a whole list,
    // so a missing, extra or reordered delivery fails the case.
    std::vector<std::pair<std::string, int>> expected;
};

TEST(BackendSimulationTest, eachTickDeliversOncePerItemAndSixTimesPerNeighbourItem)
{
    const TickCase cases[] = {
        {"neighbour item: indexes -1 to 4, never 5",
         {"NC_RxLev"},
         {{"NC_RxLev", -1},
          {"NC_RxLev", 0},
          {"NC_RxLev", 1},
          {"NC_RxLev", 2},
          {"NC_RxLev", 3},
          {"NC_RxLev", 4}}},
        {"prefix in lower case is an ordinary item", {"nc_RxLev"}, {{"nc_RxLev", -1}}},
        {"prefix alone", {"NC_"}, {{"NC_", -1}, {"NC_", 0}, {"NC_", 1}, {"NC_", 2}, {"NC_", 3}, {"NC_", 4}}},
        {"shorter than the prefix", {"NC"}, {{"NC", -1}}},
        {"list order is kept",
         {"RxLev", "NC_B", "C1"},
         {{"RxLev", -1},
          {"NC_B", -1},
          {"NC_B", 0},
          {"NC_B", 1},
          {"NC_B", 2},
          {"NC_B", 3},
          {"NC_B", 4},
          {"C1", -1}}},
        {"the position and cell-watch items belong to their own sources",
         {"gps.lat", "RxLev", "watch.count", "gpsfix", "watch"},
         {{"RxLev", -1}, {"gpsfix", -1}, {"watch", -1}}},
        {"empty list", {}, {}},
    };
    BackendSimulation backend;
    for (const TickCase& tick : cases) {
        // A fresh channel for each case keeps the record to a single tick, while the backend is
        // reused across the cases.
        RecordingChannel channel;
        BackendSimulation::storeItemList(&tick.items);
        backend.deliverRandomValues(channel);
        std::vector<std::pair<std::string, int>> delivered;
        for (const auto& delivery : channel.deliveries)
            delivered.emplace_back(delivery.itemId, delivery.index);
        EXPECT_EQ(delivered, tick.expected) << tick.what;
        // A tick with items does not end the update either; the expected count is 0 in each case.
        EXPECT_EQ(channel.endUpdates, 0) << tick.what;
    }
    BackendSimulation::storeItemList(nullptr);
}

TEST(BackendSimulationTest, withoutAnItemListATickDeliversNothing)
{
    BackendSimulation backend;
    // Null means that no list was stored, which is a different state from the empty list among the
    // cases above.
    BackendSimulation::storeItemList(nullptr);
    RecordingChannel channel;
    backend.deliverRandomValues(channel);
    EXPECT_TRUE(channel.deliveries.empty());
}

TEST(BackendSimulationTest, valuesCoverTheFourKindsUniformlyOverTheRandomRange)
{
    BackendSimulation backend;
    const ItemList items{"X"};
    BackendSimulation::storeItemList(&items);
    RecordingChannel channel;
    // One ordinary item gives one delivery per tick, so about 2000 of the 8000 fall to each kind.
    // The tolerance of 8000 / 20 = 400 is some ten standard deviations, so chance alone
    // practically never fails the test.
    constexpr int ticks = 8000;
    for (int tick = 0; tick < ticks; ++tick)
        backend.deliverRandomValues(channel);
    BackendSimulation::storeItemList(nullptr);

    std::array<int, 4> perKind{};
    std::array<int, 2> perBool{};
    double smallest = 1e9;
    double largest = -1;
    // A text value must consist entirely of digits in double quotes; the group drops the quotes,
    // so "123" with its quotes becomes the number 123.
    const std::regex quotedNumber("\"([0-9]+)\"");
    for (const auto& delivery : channel.deliveries) {
        ++perKind[delivery.kind];
        double value = delivery.number;
        if (delivery.kind == 3) {
            std::smatch match;
            ASSERT_TRUE(std::regex_match(delivery.text, match, quotedNumber)) << delivery.text;
            value = std::stod(match[1]);
        }
        if (delivery.kind == 1) {
            ++perBool[static_cast<int>(value)];
            // Booleans stay out of the range check, as a single false would count as a smallest
            // value of 0.
            continue;
        }
        EXPECT_EQ(value, static_cast<double>(static_cast<int>(value))) << "values are whole numbers";
        smallest = std::min(smallest, value);
        largest = std::max(largest, value);
    }
    for (int kind = 0; kind < 4; ++kind)
        EXPECT_NEAR(perKind[kind], ticks / 4, ticks / 20) << "kind " << kind;
    EXPECT_NEAR(perBool[0], perBool[1], perKind[1] / 5);
    EXPECT_GE(smallest, 0);
    EXPECT_LE(largest, 32767);
    // About 6000 numbers remain without the booleans. Spread evenly over 0 to 32767, some 140 of
    // them lie above 32000 and some 146 below 800, so both ends are sure to be seen.
    EXPECT_GT(largest, 32000) << "the range reaches 32767";
    EXPECT_LT(smallest, 800) << "the range starts at 0";
}

} // namespace
