#pragma once

#include "tracelog/TraceListModel.h"

#include <QListView>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPrintDialog;
class QPrinter;
class TraceEvent;
class TraceListLink;

// The list of trace events shown by the History window and the Debug Log: it shows the rows
// of its TraceListModel, keeps the newest row in view unless the user scrolled up, navigates
// between error rows, and runs the log commands (copy, cut, clear, select, save, print).
//
// Rows are one line high in the list's font; each is drawn in its event's colour with an
// index column, a separator line, an optional thread column and the row text.
//
// Threads: add() from any thread (see TraceListModel::add). Everything else: GUI thread only.
class TraceListBox : public QListView {
    Q_OBJECT

  public:
    // Asks for a file name to save to; false when the user cancelled.
    using FileNameAsker = std::function<bool(const std::string& title, std::string& fileName)>;
    enum class Direction { Backward = -1, Forward = 1 };

    explicit TraceListBox(QWidget* parent = nullptr);
    ~TraceListBox() override;

    // GUI thread: the new row index. Other threads: 0; the row is added when the GUI thread
    // takes the event.
    int add(std::unique_ptr<TraceEvent> event);

    TraceListModel& traceModel() { return model_; }
    const TraceListModel& traceModel() const { return model_; }
    int rowCount() const { return model_.size(); }
    bool isEmpty() const { return model_.size() == 0; }
    TraceEvent* eventAt(int row) const { return model_.eventAt(row); }
    std::string shownText(int row) const { return model_.shownText(row); }

    void setShowThreadColumn(bool show);
    bool showThreadColumn() const { return showThreadColumn_; }
    // The widest row with its columns: the list's horizontal extent.
    int maxExtent() const;
    int lineHeight() const;
    int indexColumnWidth() const;
    int threadColumnWidth() const;

    int topRow() const;
    void setTopRow(int row);
    bool isRowVisible(int row) const;
    bool isRowEntirelyVisible(int row) const;
    std::vector<int> selectedRowNumbers() const;
    bool hasSelectedRows() const;

    void first();
    // Selects the nearest error row before (Backward) or after (Forward) the caret row.
    void goToError(Direction direction);
    void last();
    bool canFirst() const;
    bool canGoToError(Direction direction) const;
    bool canLast() const;

    bool copySelection();
    void cutSelection();
    void deleteSelection();
    void clearAll();
    void selectAll() override;

    // Save and Save As (useStoredName true) and the "Save to File" check box (false).
    bool saveToFile(bool useStoredName);
    bool setSavingToFile(bool on);
    bool savingToFile() const { return model_.logFile().isAppending(); }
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
    void noteWhereTheViewStands();
    void rowsChanged();
    void scheduleSettling();
    void settle();
    int currentExtent() const;
    int measureText(const TraceEvent& event) const;
    void refreshExtent();

    int findError(int from, Direction direction) const;
    void selectOnly(int row);
    int caretRow() const;
    int rowsPerPage(bool partialCounts) const;

    bool askFileName(bool useStoredName, std::string& fileName);
    void reportSaveFailure(int error);

    TraceListModel model_;
    TraceListLink* link_ = nullptr;
    FileNameAsker fileNameAsker_;

    mutable int lineHeight_ = 0;
    mutable int indexColumnWidth_ = 0;
    mutable int threadColumnWidth_ = 0;
    bool showThreadColumn_ = true;
    int maxExtent_ = 0;

    // Scrolling and the extent are settled once per burst of changes, when the GUI thread gets
    // back to its event loop: only the rows still there by then are ever measured.
    bool settlingPending_ = false;
    bool positionNoted_ = false;
    bool followNewest_ = false;
    bool extentStale_ = false;
};
