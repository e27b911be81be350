#pragma once

#include "gui/ItemObserver.h"
#include "watch/CellWatch.h"
#include "watch/CellWatchSnapshot.h"

#include <cstdint>
#include <functional>
#include <string>

class GuiDefinition;

// The cell watch among the observers of the deliveries: it keeps the items the rules read as
// they are delivered and, at each update end of the source, runs the rules over the cycle.
// Each alert becomes a History line "Cell watch: <rule>: <details>", then the items
// watch.count (alerts so far) and watch.last (the line after "Cell watch: ") are delivered
// into the definition, in that order, so pages, thresholds and recordings take them as any item;
// watch.count is "0" from the first update end on until the first alert.
//
// The moment of a cycle comes from the clock it is given: the live session's monotonic clock,
// or a replay's recorded time, so that a replay at any pace sees the cycles as the live run did.
//
// Threads: constructed and set up on the GUI thread before deliveries flow; every other call on
// the delivering thread, one at a time (the channel serialises the delivering threads). The
// alert sink is called there too and must hand the alert over without waiting.
class CellWatchObserver : public ItemObserver {
  public:
    static constexpr const char* kCountItem = "watch.count";
    static constexpr const char* kLastItem = "watch.last";
    static constexpr const char* kLinePrefix = "Cell watch: ";

    // Microseconds of the session's clock, read at an update end.
    using Clock = std::function<std::int64_t()>;
    using AlertSink = std::function<void(const CellWatchAlert& alert)>;

    CellWatchObserver(CellWatchSettings settings, GuiDefinition& definition, Clock clock);

    void setAlertSink(AlertSink sink) { alertSink_ = std::move(sink); }
    long long alertCount() const { return alertCount_; }

    void valueDelivered(const std::string& itemId, int index, const std::string& text) override;
    void colourChanged(const std::string& itemId, int index, bool background, COLORREF colour,
                       ColourSource source) override;
    void updateEnded() override;

  private:
    void report(const CellWatchAlert& alert);
    void deliverCount();

    CellWatchSnapshot snapshot_;
    CellWatch watch_;
    GuiDefinition& definition_;
    Clock clock_;
    AlertSink alertSink_;
    long long alertCount_ = 0;
    bool countShown_ = false;
};
