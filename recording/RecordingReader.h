#pragma once

#include "recording/RecordingSchema.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

// Reads a recording, opened read-only: its items, its values in delivery order, its backend
// colours and its update ends. Files recorded before update ends were kept have no update_end
// table: they read as recordings without update ends.
//
// Threads: one object per thread.
class RecordingReader {
  public:
    struct Item {
        std::int64_t key = 0;
        std::string itemId;
        int index = -1;
        std::string fullName;
    };
    // Values with t_us in [fromUs, toUs], for the items whose keys are listed (all when empty).
    struct Range {
        std::int64_t fromUs = 0;
        std::int64_t toUs = INT64_MAX;
        std::vector<std::int64_t> itemKeys;
    };
    struct Delivery {
        std::int64_t seq = 0;
        std::int64_t timeUs = 0;
        std::string itemId;
        int index = -1;
        std::string value;
    };
    // A colour a backend sent through the channel (colours of thresholds are not read: the
    // thresholds give them again when the values arrive).
    struct ColourDelivery {
        std::int64_t seq = 0;
        std::int64_t timeUs = 0;
        std::string itemId;
        int index = -1;
        bool background = false;
        std::string rgb; // "#rrggbb"
    };
    // The source ended an update after the value numbered lastValue (0: before any value).
    struct UpdateEnd {
        std::int64_t seq = 0;
        std::int64_t timeUs = 0;
        std::int64_t lastValue = 0;
    };
    // The value text is valid during the call only.
    using ValueVisitor =
        std::function<bool(std::int64_t timeUs, std::int64_t itemKey, std::string_view value)>;

    RecordingReader() = default;
    ~RecordingReader();
    RecordingReader(const RecordingReader&) = delete;
    RecordingReader& operator=(const RecordingReader&) = delete;

    // Opens and checks the file; anything but Ok leaves the reader closed, with detail() set.
    RecordingSchema::Check open(const std::string& path);
    const std::string& detail() const { return detail_; }

    // Every item of the recording, ordered by identifier and index. False when the file
    // turns out damaged (detail() says how).
    bool items(std::vector<Item>& result);
    // Calls visit for every value in the range in delivery order until it answers false.
    // False when the file turns out damaged.
    bool forEachValue(const Range& range, const ValueVisitor& visit);

    // Up to `limit` deliveries after the one numbered afterSeq, in delivery order, replacing
    // `result`. False when the file turns out damaged.
    bool readDeliveries(std::int64_t afterSeq, int limit, std::vector<Delivery>& result);
    // Up to `limit` backend colours after the one numbered afterSeq, in order, replacing
    // `result`. False when the file turns out damaged.
    bool readBackendColours(std::int64_t afterSeq, int limit, std::vector<ColourDelivery>& result);
    // Up to `limit` update ends after the one numbered afterSeq, in order, replacing `result`
    // (empty for a file without update ends). False when the file turns out damaged.
    bool readUpdateEnds(std::int64_t afterSeq, int limit, std::vector<UpdateEnd>& result);
    // False for a file recorded without update ends.
    bool hasUpdateEnds() const { return hasUpdateEnds_; }
    // The latest value of the item delivered before timeUs, found through the index: true with
    // `value` set, false when there is none (or the file is damaged: detail() is then set).
    bool latestBefore(std::int64_t itemKey, std::int64_t timeUs, std::string& value);
    // The number of the last delivery at or before timeUs (0 when there is none), found by a
    // binary search over the delivery order, whose times never go back. False when the file
    // turns out damaged.
    bool lastSeqAtOrBefore(std::int64_t timeUs, std::int64_t& seq);
    // The same for the colours: the number of the last colour at or before timeUs.
    bool lastColourSeqAtOrBefore(std::int64_t timeUs, std::int64_t& seq);
    // The same for the update ends (0 for a file without them).
    bool lastUpdateEndSeqAtOrBefore(std::int64_t timeUs, std::int64_t& seq);
    // The latest backend colour of every item and target among the colours numbered up to
    // `uptoSeq`, replacing `result`. False when the file turns out damaged.
    bool latestBackendColours(std::int64_t uptoSeq, std::vector<ColourDelivery>& result);
    // The wall time of the recording's start in microseconds since 1970 (UTC). False when the
    // file is damaged.
    bool startUnixUs(std::int64_t& result);
    // The time of the last delivery (0 when there is none). False when the file is damaged.
    bool lastTimeUs(std::int64_t& timeUs);

  private:
    bool damaged(int result);
    // The first delivery numbered at least `seq`: true with its number and time, false when
    // there is none (or the file is damaged, `failed` then set).
    // table: "value", "colour" or "update_end", whose times never go back along seq.
    bool firstRowFrom(const char* table, std::int64_t seq, std::int64_t& found, std::int64_t& timeUs,
                      bool& failed);
    bool lastRowAtOrBefore(const char* table, std::int64_t timeUs, std::int64_t& seq);

    sqlite3* database_ = nullptr;
    std::string detail_;
    bool hasUpdateEnds_ = false;
};
