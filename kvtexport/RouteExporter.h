#pragma once

#include "kvtexport/ExportOptions.h"
#include "kvtexport/PositionTracker.h"
#include "kvtexport/RouteRecording.h"
#include "kvtexport/RouteWriter.h"
#include "recording/RecordingReader.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

// Writes the route of a recording (GeoJSON, KML or GPX): the track of its fixes, and with a
// colour-by item each of its deliveries at a moment with a position, coloured as the page
// showed it.
//
// The walk goes once through the values in delivery order (from the start, so that the
// position at --from is known), and alongside through the colour-by item's background
// colours, merged by time. A colour stamped in the same microsecond as a delivery counts as
// given after it. A delivery's colour is the item's colour once every colour recorded before
// the next later delivery has been taken: so it includes the colour its threshold gave,
// which the recording holds just after the value. A fix's colour and value are the item's at
// the fix's moment. The track is cut where fixes pause more than kPauseUs, and, for the
// formats that draw it in pieces, where the colour changes: the two pieces then share the
// position at the cut, each piece taking the colour of the fixes it leads to.
//
// Threads: one object per thread.
class RouteExporter {
  public:
    static constexpr std::int64_t kPauseUs = 10000000;

    enum class Result { Written, NoPositions, Damaged };

    RouteExporter(RecordingReader& reader, const ExportOptions& options);

    // Written, or NoPositions with nothing written (no moment in the range had a position), or
    // Damaged (detail() says how) with what was written before it in `out`.
    Result write(std::ostream& out);
    const std::string& detail() const { return detail_; }
    // True when the recording has no item of the colour-by name (the route then has no points).
    bool colourItemMissing() const { return colourItemMissing_; }

  private:
    struct FixContext {
        std::string colour;
        std::string value;
        bool hasValue = false;
    };
    struct PendingPoint {
        std::int64_t timeUs = 0;
        PositionTracker::Position position;
        std::string value;
    };

    bool prepare();
    bool deliver(std::int64_t timeUs, std::int64_t key, std::string_view value);
    bool takeColoursBefore(std::int64_t beforeUs);
    bool finishPoint(std::int64_t beforeUs);
    void addFix(const PositionTracker::TrackFix& fix, const FixContext& context);
    void addToSegment(const RouteWriter::TrackPosition& position, const std::string& colour, bool startsRun);
    void closeSegment();
    PositionTracker::Role roleOf(std::int64_t key) const;
    bool flush(std::ostream& out, bool force);

    RecordingReader& reader_;
    const ExportOptions& options_;
    RouteRecording route_;
    std::unique_ptr<RouteWriter> writer_;
    PositionTracker tracker_;
    std::string detail_;

    std::vector<PositionTracker::Role> roleByKey_; // for small keys (all KVT writes)
    std::unordered_map<std::int64_t, PositionTracker::Role> roleByLargeKey_;
    std::int64_t colourKey_ = -1;
    std::string colourItemName_;
    bool colourItemMissing_ = false;
    std::vector<std::string> colours_;
    std::int64_t startUnixUs_ = 0;

    std::string colour_; // the colour-by item's background colour so far
    std::string value_;  // and its latest value
    bool hasValue_ = false;
    std::optional<PendingPoint> pendingPoint_;
    FixContext completedFix_; // the colour and value when the report under way became a fix

    std::vector<RouteWriter::TrackPosition> segment_;
    std::string segmentColour_;
    std::optional<std::int64_t> lastFixUs_;
    bool positionsFound_ = false;
    std::string buffer_;
};
