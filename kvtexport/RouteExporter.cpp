/*
 * Merges a recording's values with the background colours of one item and feeds the result to a
 * format's writer. After prepare has mapped the keys, each value goes through deliver, which holds
 * a point back until its colour is settled and passes position items to the tracker; the fixes
 * that come out go through addFix into segments. The writers append to buffer_, which flush
 * empties once a position is known. The walk's state is not reset, so an object serves one write.
 */
#include "kvtexport/RouteExporter.h"

#include "kvtexport/GeoJsonRouteWriter.h"
#include "kvtexport/GpxRouteWriter.h"
#include "kvtexport/KmlRouteWriter.h"

#include <algorithm>

namespace {

// The route is gathered in a buffer of this size and written in one piece.
constexpr std::size_t kRouteFlushBytes = 1 << 16;

// Item keys below this are looked up in a vector rather than a hash map.
constexpr std::int64_t kDirectRoleKeys = 1 << 20;

std::unique_ptr<RouteWriter> writerFor(ExportOptions::Format format)
{
    switch (format) {
    case ExportOptions::Format::Kml: return std::make_unique<KmlRouteWriter>();
    case ExportOptions::Format::Gpx: return std::make_unique<GpxRouteWriter>();
    default: return std::make_unique<GeoJsonRouteWriter>();
    }
}

std::string itemName(const ExportOptions::ItemAddress& address)
{
    return address.index < 0 ? address.itemId : address.itemId + "#" + std::to_string(address.index);
}

} // namespace

RouteExporter::RouteExporter(RecordingReader& reader, const ExportOptions& options)
    : reader_(reader), options_(options), writer_(writerFor(options.format))
{
}

PositionTracker::Role RouteExporter::roleOf(std::int64_t key) const
{
    if (key >= 0 && static_cast<std::size_t>(key) < roleByKey_.size())
        return roleByKey_[static_cast<std::size_t>(key)];
    // A small key beyond the end of the vector also lands here; prepare never put it in the map,
    // so it has no role.
    const auto found = roleByLargeKey_.find(key);
    return found != roleByLargeKey_.end() ? found->second : PositionTracker::Role::None;
}

bool RouteExporter::prepare()
{
    std::vector<RecordingReader::Item> items;
    if (!reader_.items(items)) {
        detail_ = reader_.detail();
        return false;
    }
    for (const RecordingReader::Item& item : items) {
        const PositionTracker::Role role = PositionTracker::roleOf(item.itemId, item.index);
        if (role != PositionTracker::Role::None) {
            if (item.key >= 0 && item.key < kDirectRoleKeys) {
                const auto slot = static_cast<std::size_t>(item.key);
                // The maximum keeps the vector from shrinking when a lower key follows a higher
                // one.
                roleByKey_.resize(std::max(roleByKey_.size(), slot + 1), PositionTracker::Role::None);
                roleByKey_[slot] = role;
            } else {
                roleByLargeKey_[item.key] = role;
            }
        }
        if (options_.colourBy && item.itemId == options_.colourBy->itemId &&
            item.index == options_.colourBy->index)
            colourKey_ = item.key;
    }
    if (options_.colourBy) {
        colourItemName_ = itemName(*options_.colourBy);
        colourItemMissing_ = colourKey_ < 0;
    }
    bool readable = route_.open(options_.recording) && route_.startUnixUs(startUnixUs_);
    if (readable && colourKey_ >= 0) {
        // All colours are gathered before the walk because the writer's begin needs them ahead of
        // the first point.
        readable = route_.backgroundColours(colourKey_, colours_);
        route_.followColours(colourKey_);
    }
    if (!readable)
        detail_ = route_.detail();
    return readable;
}

RouteExporter::Result RouteExporter::write(std::ostream& out)
{
    if (!prepare())
        return Result::Damaged;
    writer_->begin(buffer_, colours_);
    RecordingReader::Range range;
    // Only the end is limited. Values before fromUs must still reach the tracker and the colour
    // state; deliver and addFix leave them out of the route.
    range.toUs = options_.toUs;
    bool coloursReadable = true;
    const bool complete =
        reader_.forEachValue(range, [&](std::int64_t timeUs, std::int64_t key, std::string_view value) {
            coloursReadable = deliver(timeUs, key, value);
            return coloursReadable && flush(out, false);
        });
    if (!complete || !coloursReadable) {
        detail_ = complete ? route_.detail() : reader_.detail();
        flush(out, true);
        return Result::Damaged;
    }
    // Nothing comes after the last delivery: every colour left in the range is its.
    if (pendingPoint_ && !finishPoint(options_.toUs == INT64_MAX ? INT64_MAX : options_.toUs + 1)) {
        detail_ = route_.detail();
        flush(out, true);
        return Result::Damaged;
    }
    // The last report has no later item to end it, and its fix must join the segment before that
    // is closed.
    if (std::optional<PositionTracker::TrackFix> fix = tracker_.finish())
        addFix(*fix, completedFix_);
    closeSegment();
    if (!positionsFound_)
        return Result::NoPositions;
    writer_->end(buffer_);
    flush(out, true);
    return Result::Written;
}

bool RouteExporter::deliver(std::int64_t timeUs, std::int64_t key, std::string_view value)
{
    // Colours are taken up to, but not including, the bound. With a point pending at 5000, a
    // delivery at 7000 takes those up to 6999. If the colour-by item comes again at 5000, the
    // bound is 5001, so colours stamped 5000 still reach the first point.
    if (pendingPoint_ && (timeUs > pendingPoint_->timeUs || key == colourKey_) &&
        !finishPoint(std::max(timeUs, pendingPoint_->timeUs + 1)))
        return false;
    if (!takeColoursBefore(timeUs))
        return false;
    // Stored before the tracker runs, so that if this item is itself a coordinate that completes a
    // fix, the fix carries the new value.
    if (key == colourKey_) {
        value_ = value;
        hasValue_ = true;
    }
    if (const PositionTracker::Role role = roleOf(key); role != PositionTracker::Role::None) {
        const PositionTracker::Step step = tracker_.deliver(role, timeUs, value);
        if (step.ended)
            addFix(*step.ended, completedFix_);
        // Kept until the report ends, as colour and value may change by then. One delivery cannot
        // both end a fix and complete the next, which needs two coordinates of its own.
        if (step.completed)
            completedFix_ = FixContext{colour_, value_, hasValue_};
    }
    if (key != colourKey_)
        return true;
    if (timeUs < options_.fromUs)
        return true;
    if (const std::optional<PositionTracker::Position> position = tracker_.positionAt(timeUs))
        pendingPoint_ = PendingPoint{timeUs, *position, value_};
    return true;
}

bool RouteExporter::takeColoursBefore(std::int64_t beforeUs)
{
    return colourKey_ < 0 || route_.takeColoursBefore(beforeUs, colour_);
}

bool RouteExporter::finishPoint(std::int64_t beforeUs)
{
    if (!takeColoursBefore(beforeUs))
        return false;
    const PendingPoint& pending = *pendingPoint_;
    writer_->point(
        buffer_, {startUnixUs_ + pending.timeUs, pending.position, colourItemName_, pending.value, colour_});
    positionsFound_ = true;
    pendingPoint_.reset();
    return true;
}

void RouteExporter::addFix(const PositionTracker::TrackFix& fix, const FixContext& context)
{
    // Leaves lastFixUs_ untouched, so the first fix inside the range starts a run.
    if (fix.timeUs < options_.fromUs)
        return;
    positionsFound_ = true;
    // Fixes at 4000000 and 14000000 are exactly kPauseUs apart and stay in one run; a second fix
    // at 14000001 would start a new one.
    const bool startsRun = !lastFixUs_ || fix.timeUs - *lastFixUs_ > kPauseUs;
    lastFixUs_ = fix.timeUs;
    const std::int64_t unixUs = startUnixUs_ + fix.timeUs;
    writer_->trackFix(
        buffer_, {unixUs, &fix, colourItemName_, context.hasValue ? &context.value : nullptr, startsRun});
    if (writer_->drawsSegments())
        addToSegment({unixUs, fix.position}, context.colour, startsRun);
}

void RouteExporter::addToSegment(const RouteWriter::TrackPosition& position, const std::string& colour,
                                 bool startsRun)
{
    if (startsRun) {
        closeSegment();
    } else if (colour != segmentColour_) {
        // The piece of the new colour starts where the last one ends.
        if (segment_.size() >= 2)
            writer_->segment(buffer_, {segment_, segmentColour_});
        // Keeps the last position only. For red fixes A and B followed by blue C, red A-B is
        // written and B-C goes on in blue. The segment cannot be empty here, since a fix that does
        // not start a run follows one already added.
        segment_.erase(segment_.begin(), segment_.end() - 1);
    }
    segment_.push_back(position);
    segmentColour_ = colour;
}

void RouteExporter::closeSegment()
{
    // A lone fix between pauses draws no line.
    if (segment_.size() >= 2)
        writer_->segment(buffer_, {segment_, segmentColour_});
    segment_.clear();
}

bool RouteExporter::flush(std::ostream& out, bool force)
{
    // Until a position is found the buffer holds the beginning alone, which a route without
    // positions must not write.
    if (positionsFound_ && (buffer_.size() >= kRouteFlushBytes || (force && !buffer_.empty()))) {
        out.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        buffer_.clear();
    }
    // A failed stream gives false, which makes the callback in write return false too.
    return static_cast<bool>(out);
}
