#pragma once

#include "charts/ChartSeriesBuffer.h"
#include "gui/ItemObserver.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class GuiDefinition;

// Collects the values of the charted items: as an observer of the GUI definition it sees
// every delivery, live or replayed, and keeps those of watched items, stamped with the time
// of delivery. The points are handed to the GUI thread in batches a few times a second, where
// each item's ChartSeriesBuffer holds them; samplesArrived() then tells the chart windows.
//
// Threads: valueDelivered() and deliver() on the delivering thread: they take mutex_ only to
// append to the pending batch, never for long. Everything else on the GUI thread: watch(),
// buffer(), drain() and the buffers themselves. mutex_ guards watched_, pending_ and
// droppedSamples_.
class ChartFeed : public QObject, public ItemObserver {
    Q_OBJECT

  public:
    using Clock = std::function<double()>; // milliseconds since the epoch
    static constexpr int kDrainIntervalMs = 250;
    // What the GUI thread may fall behind by before deliveries are dropped.
    static constexpr std::size_t kMaxPending = 1u << 20;

    // Watches `definition` from the first watch() on; null watches nothing (tests deliver).
    explicit ChartFeed(GuiDefinition* definition, QObject* parent = nullptr);
    ~ChartFeed() override;

    // The program's feed, on the program's GUI definition.
    static ChartFeed& instance();

    // Starts keeping the values of (itemId, index); the item's buffer, made on the first call.
    ChartSeriesBuffer& watch(const std::string& itemId, int index);
    // The buffer of a watched item, or null.
    const ChartSeriesBuffer* buffer(const std::string& itemId, int index) const;
    // Moves the pending batch into the buffers; true (and samplesArrived()) when it held any.
    bool drain();

    // The clock that stamps deliveries and that the charts follow; wall-clock time by default.
    // Set it before values flow: the delivering thread calls it without a lock.
    void setClock(Clock clock);
    double now() const;
    std::uint64_t droppedSamples() const;

    void valueDelivered(const std::string& itemId, int index, const std::string& text) override;
    void colourChanged(const std::string&, int, bool, COLORREF, ColourSource) override {}
    // A delivery with the time given.
    void deliver(std::string_view itemId, int index, std::string_view text, double timeMs);

  signals:
    void samplesArrived();

  private:
    struct Key {
        std::string itemId;
        int index;
    };
    struct KeyView {
        std::string_view itemId;
        int index;
    };
    // Looks keys up by view, so a delivery allocates nothing to find its item.
    struct KeyLess {
        using is_transparent = void;
        static KeyView view(const Key& key) { return {key.itemId, key.index}; }
        static KeyView view(const KeyView& key) { return key; }
        template <typename A, typename B> bool operator()(const A& a, const B& b) const
        {
            const KeyView left = view(a);
            const KeyView right = view(b);
            return left.index != right.index ? left.index < right.index : left.itemId < right.itemId;
        }
    };
    struct Sample {
        std::size_t series;
        double timeMs;
        double value;
    };

    GuiDefinition* definition_;
    Clock clock_;
    QTimer drainTimer_;
    mutable std::mutex mutex_;
    std::map<Key, std::size_t, KeyLess> watched_; // key -> position in buffers_
    std::vector<Sample> pending_;
    std::uint64_t droppedSamples_ = 0;
    std::deque<ChartSeriesBuffer> buffers_; // GUI thread; only grows, so references stay
};
