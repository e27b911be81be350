#include "tracelog/TraceListLimit.h"

#include <algorithm>

namespace {

// The rows of a list being planned, counted: those below the notice's place that were there
// before the batch, and the batch's events appended so far.
struct RowCounts {
    int count = 0;
    int oldTail = 0;
    int newTail = 0;
    bool noticeThere = false;
};

} // namespace

void TraceListLimit::setLimit(int limit)
{
    if (limit < 0) {
        on_ = false;
        return;
    }
    limit_ = std::max({limit, kMinimumLimit, fixedRows_ + kMinimumLimit});
    on_ = true;
}

TraceListLimit::Plan TraceListLimit::planAdding(int rowCount, bool hasNotice, int newEvents)
{
    Plan plan;
    RowCounts rows;
    rows.count = rowCount;
    rows.noticeThere = hasNotice;
    rows.oldTail = std::max(0, rowCount - noticeRow() - (hasNotice ? 1 : 0));
    // The oldest event below the notice's place goes first, whether old or new.
    auto removeOldest = [&rows, &plan] {
        if (rows.oldTail > 0) {
            --rows.oldTail;
            ++plan.removeOld;
        } else if (rows.newTail > 0) {
            --rows.newTail;
            ++plan.dropNew;
        } else {
            return false;
        }
        --rows.count;
        return true;
    };
    for (int i = 0; i < newEvents; ++i) {
        bool deleted = false;
        bool firstPass = true;
        while (on_ && rows.count >= limit_) {
            if (firstPass) {
                firstPass = false;
                if (rows.noticeThere) {
                    rows.noticeThere = false;
                    --rows.count;
                } else if (!removeOldest()) {
                    break;
                }
            }
            if (!removeOldest())
                break;
            ++deletedCount_;
            deleted = true;
        }
        if (deleted) {
            rows.noticeThere = true;
            plan.anyDeleted = true;
            ++rows.count;
        }
        ++rows.count;
        ++rows.newTail;
    }
    return plan;
}

int TraceListLimit::rowsToTrim(int rowCount) const
{
    if (!on_ || rowCount < limit_ || rowCount <= noticeRow())
        return 0;
    return std::min(rowCount - limit_ + 1, rowCount - noticeRow());
}
