#pragma once

#include <climits>

// The arithmetic of a trace list's row limit: how many rows a list keeps, which rows go when
// events arrive at a full list, and the count that the deletion notice shows. It knows rows
// only by their number; the list applies what it plans.
//
// A limited list keeps its first row and `fixedRows` rows after it; the deletion notice stands
// right below them, at noticeRow(), and the newest events follow. On every event that finds
// the list full, the first pass also removes the row at the notice's place: the previous
// notice, or (the very first time) one more event, which the notice's "+1" counts.
//
// Threads: GUI thread only (the list that owns it lives there).
class TraceListLimit {
  public:
    static constexpr int kMinimumLimit = 20;

    // What adding a batch of events does, the same as adding them one at a time.
    struct Plan {
        bool anyDeleted = false; // rows went, so the notice is (re)written
        int removeOld = 0;       // rows that were there before, removed below the notice's place
        int dropNew = 0;         // first events of the batch, removed before they were ever shown
    };

    // limit < 0 switches the limit off; otherwise at least kMinimumLimit rows (and kMinimumLimit
    // below the fixed rows) are kept and the limit is on.
    void setLimit(int limit);
    void setOn(bool on) { on_ = on; }
    void setFixedRows(int rows) { fixedRows_ = rows < 0 ? 0 : rows; }

    int limit() const { return limit_; }
    bool isOn() const { return on_; }
    int fixedRows() const { return fixedRows_; }
    int deletedCount() const { return deletedCount_; }
    int noticeRow() const { return fixedRows_ + 1; }
    // The number the deletion notice shows.
    int noticeNumber() const { return deletedCount_ + 1; }

    // Plans adding newEvents events to a list of rowCount rows, where hasNotice says whether
    // the notice stands at noticeRow(); counts the events it deletes.
    Plan planAdding(int rowCount, bool hasNotice, int newEvents);
    // How many rows from noticeRow() on go when the limit is switched on over rowCount rows.
    int rowsToTrim(int rowCount) const;
    // Counts events removed by a trim (the notice is no event).
    void countDeleted(int events) { deletedCount_ += events; }

  private:
    int limit_ = INT_MAX;
    bool on_ = false;
    int fixedRows_ = 0;
    int deletedCount_ = 0;
};
