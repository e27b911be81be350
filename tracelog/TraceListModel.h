#pragma once

#include "tracelog/LogFile.h"
#include "tracelog/TraceEventInbox.h"
#include "tracelog/TraceListLimit.h"

#include <QAbstractListModel>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TraceEvent;

// The rows of a trace list, each owning its event: events arrive through add() from any
// thread, the limit drops the oldest beyond it and keeps the deletion notice at its place,
// and while appending is on every arriving event's line also goes to the log file.
//
// Each row keeps the measured width of its text, so that the widest row can be found again
// without measuring every row, and a mark for the deletion notice. The display role gives the
// text a row shows (index, thread column when shown, row text), which is what accessibility
// tools read.
//
// Threads: add() from any thread. Events from other threads wait in an inbox and are taken in
// one hand-over per burst, in call order; a GUI-thread add() first takes what waits, so rows
// always appear in the order of the calls. Everything else: GUI thread only.
class TraceListModel : public QAbstractListModel {
    Q_OBJECT

  public:
    struct Row {
        std::unique_ptr<TraceEvent> event;
        mutable int textWidth = -1; // measured on first need: most rows of a burst never are
        bool isNotice = false;
    };
    using Measure = std::function<int(const TraceEvent&)>;

    explicit TraceListModel(QObject* parent = nullptr);
    ~TraceListModel() override;

    // GUI thread: the new row index. Other threads: 0; the row is added when the GUI thread
    // takes the event.
    int add(std::unique_ptr<TraceEvent> event);
    // GUI thread: adds now the events other threads handed over, instead of at their queued
    // hand-over (which then finds nothing), so that a reader of the rows sees every event
    // added before this call.
    void takeWaiting();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    int size() const { return static_cast<int>(rows_.size()); }
    TraceEvent* eventAt(int row) const;
    bool isNoticeAt(int row) const;
    std::string shownText(int row) const;
    // The widest row text, 0 for an empty list; rows not measured yet are measured now.
    int maxTextWidth(const Measure& measure) const;
    // Forgets every measured width, for a new font.
    void forgetTextWidths();
    void setShowThreadColumn(bool show);

    const TraceListLimit& limit() const { return limit_; }
    void setLimit(int limit);
    // Switching the limit on removes the oldest rows beyond it at once.
    void setLimitOn(bool on);
    void setFixedRows(int rows) { limit_.setFixedRows(rows); }

    // Deletes the rows given in ascending order.
    void deleteRows(const std::vector<int>& rows);
    void clearEvents();

    // Rows were added or removed since the last save.
    bool modified() const { return modified_; }
    const LogFile& logFile() const { return logFile_; }
    // Starts or stops appending every arriving event to the file saved last.
    void setAppending(bool on) { logFile_.setAppending(on); }
    // Writes every row's full line, ended by "\r\n", to fileName: 0, or the errno value of
    // the step that failed (the earlier file and the model stay as they were).
    int save(const std::string& fileName);

  signals:
    // Events arrive: sent before the rows change, so a view can note where it stands.
    void eventsArriving();
    // Rows were added or removed, or the list was saved.
    void changed();

  private:
    int addEvents(TraceEventInbox::Events events);
    void appendToLogFile(const TraceEventInbox::Events& events);
    void applyLimitPlan(const TraceListLimit::Plan& plan, bool hadNotice);
    void insertEvents(int position, std::vector<Row> rows);
    void removeEvents(int first, int count);
    Row makeNotice() const;

    std::deque<Row> rows_;
    bool showThreadColumn_ = true;
    TraceListLimit limit_;
    TraceEventInbox inbox_;
    LogFile logFile_;
    bool modified_ = false;
};
