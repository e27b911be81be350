#pragma once

#include "tracelog/LogFileAppender.h"
#include "tracelog/TraceEventInbox.h"
#include "tracelog/TraceListModel.h"

#include <QListView>

#include <climits>
#include <functional>
#include <string>
#include <vector>

class QPrintDialog;
class QPrinter;
class TraceEvent;
class TraceListLink;

// The list of trace events shown by the History window and the Debug Log: it keeps the newest
// events, drops the oldest beyond a limit (leaving a notice of how many went), navigates
// between error rows, copies and deletes rows, and saves and prints the log.
//
// Rows are one line high in the list's font; each is drawn in its event's colour with an
// index column, a separator line, an optional thread column and the row text.
//
// Threads: add() from any thread. Events from other threads wait in an inbox and are taken in
// one hand-over per burst, in call order; a GUI-thread add() first takes what waits, so rows
// always appear in the order of the calls. Everything else: GUI thread only.
class TraceListBox : public QListView {
    Q_OBJECT

public:
    // Asks for a file name to save to; false when the user cancelled.
    using FileNameAsker = std::function<bool(const std::string& title, std::string& fileName)>;

    explicit TraceListBox(QWidget* parent = nullptr);
    ~TraceListBox() override;

    // Takes ownership in every case. GUI thread: the new row index. Other threads: 0; the row
    // is added when the GUI thread takes the event.
    int add(TraceEvent* event);

    void setLimit(int limit);
    void setLimitOn(bool on);
    void setFixedRows(int rows) { fixedRows_ = rows < 0 ? 0 : rows; }
    void setShowThreadColumn(bool show);

    int limit() const { return limit_; }
    bool limitOn() const { return limitOn_; }
    int fixedRows() const { return fixedRows_; }
    int deletedCount() const { return deletedCount_; }
    bool showThreadColumn() const { return showThreadColumn_; }
    bool modified() const { return modified_; }
    bool savingToFile() const { return savingToFile_; }
    const std::string& logFileName() const { return logFileName_; }
    // The widest row with its columns: the list's horizontal extent.
    int maxExtent() const;

    int rowCount() const { return model_.size(); }
    TraceEvent* eventAt(int row) const { return model_.eventAt(row); }
    std::string shownText(int row) const { return model_.shownText(row); }
    std::vector<int> selectedRowNumbers() const;
    int topRow() const;
    void setTopRow(int row);
    bool isRowVisible(int row) const;
    bool isRowEntirelyVisible(int row) const;

    int lineHeight() const;
    int indexColumnWidth() const;
    int threadColumnWidth() const;

    void first();
    void previousError();
    void nextError();
    void last();
    bool canFirst() const;
    bool canPreviousError() const;
    bool canNextError() const;
    bool canLast() const;

    bool copySelection();
    void cutSelection();
    void deleteSelection();
    void clearAll();
    void selectAll() override;
    bool hasSelectedRows() const;
    bool isEmpty() const { return model_.size() == 0; }

    bool saveToFile(bool useStoredName);
    bool setSavingToFile(bool on);
    void appendToFile(TraceEvent* event);
    void setFileNameAsker(FileNameAsker asker) { fileNameAsker_ = std::move(asker); }

    // Shows the print dialog and prints what the user chose.
    void print();
    // The dialog's choices for the current selection; print() uses it before showing the dialog.
    void configurePrintDialog(QPrintDialog& dialog) const;
    // Prints all rows, or the selected rows, to a printer that is set up already.
    bool printTo(QPrinter& printer, bool selectionOnly);

    // Called by the link that leads to this list; the destructor detaches from it.
    void setLink(TraceListLink* link);

signals:
    // Rows or the selection changed; the window updates its buttons.
    void changed();

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct LimitPlan;

    void takeInbox();
    int addEvents(std::vector<TraceEvent*> events);
    LimitPlan planLimit(int newEvents);
    void applyLimitPlan(const LimitPlan& plan, std::vector<TraceEvent*>& events);
    void insertNewRows(std::vector<TraceEvent*>& events, std::size_t firstKept);
    TraceListModel::Row makeRow(TraceEvent* event, bool isNotice) const;
    TraceEvent* makeNotice() const;
    void startBurst();
    void finishBurst();
    int currentExtent() const;
    int measureText(const TraceEvent& event) const;
    void refreshExtent();
    void notifyChanged();

    int findError(int from, int step) const;
    void selectOnly(int row);
    int caretRow() const;
    int rowsPerPage(bool partialCounts) const;

    bool askFileName(bool useStoredName, std::string& fileName);
    bool writeFile(const std::string& fileName);
    void reportSaveFailure(int error);
    void queueAppend(TraceEvent* event);

    TraceListModel model_;
    TraceEventInbox inbox_;
    LogFileAppender appender_;
    TraceListLink* link_ = nullptr;
    FileNameAsker fileNameAsker_;

    mutable int lineHeight_ = 0;
    mutable int indexColumnWidth_ = 0;
    mutable int threadColumnWidth_ = 0;
    int deletedCount_ = 0;
    bool showThreadColumn_ = true;
    int maxExtent_ = 0;
    bool savingToFile_ = false;
    bool modified_ = false;
    std::string logFileName_;
    int limit_ = INT_MAX;
    bool limitOn_ = false;
    int fixedRows_ = 0;

    // Scrolling and the extent are settled once per burst of adds, when the GUI thread gets
    // back to its event loop: only the rows still there by then are ever measured.
    bool burstPending_ = false;
    bool followNewest_ = false;
    bool extentStale_ = false;
};
