/*
 * Collects delivered values in the snapshot and acts on them only when an update ends. The watch
 * then evaluates one cycle stamped with the clock's time, and report() passes each resulting alert
 * on to the History, the definition and the sink.
 */
#include "watch/qt/CellWatchObserver.h"

#include "gui/GuiDefinition.h"
#include "tracelog/HistoryLogLink.h"
#include "tracelog/TraceNote.h"

#include <memory>
#include <utility>

namespace {
constexpr int kScalarIndex = -1;
} // namespace

CellWatchObserver::CellWatchObserver(CellWatchSettings settings, GuiDefinition& definition, Clock clock)
    : watch_(std::move(settings)), definition_(definition), clock_(std::move(clock))
{
}

void CellWatchObserver::valueDelivered(const std::string& itemId, int index, const std::string& text)
{
    snapshot_.take(itemId, index, text);
}

void CellWatchObserver::colourChanged(const std::string&, int, bool, COLORREF, ColourSource) {}

void CellWatchObserver::updateEnded()
{
    const std::vector<CellWatchAlert> alerts = watch_.evaluate(snapshot_.cycle(clock_()));
    for (const CellWatchAlert& alert : alerts)
        report(alert);
    if (!countShown_)
        deliverCount();
}

void CellWatchObserver::report(const CellWatchAlert& alert)
{
    // Raised before deliverCount(), so the delivered count includes this alert.
    ++alertCount_;
    const std::string line = alert.line();
    theHistoryLog.add(std::make_unique<TraceNote>(-1, kLinePrefix + line));
    deliverCount();
    definition_.updateItem(kLastItem, line, kScalarIndex);
    if (alertSink_)
        alertSink_(alert);
}

void CellWatchObserver::deliverCount()
{
    // Set by every delivery of the count, so updateEnded() sends "0" at most once, and not at all
    // when the first update already raised an alert.
    countShown_ = true;
    definition_.updateItem(kCountItem, std::to_string(alertCount_), kScalarIndex);
}
