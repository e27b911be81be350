#pragma once

#include "watch/qt/CellWatchCsvWriter.h"

#include <QString>
#include <QWidget>

class CellWatchAlertModel;
class QAction;
class QPushButton;
class QTableView;

// The "Cell Watch" window, meant to be put into an MDI sub-window: the alerts of a model as a
// table (whole rows, extended selection) with "Copy" and "Export CSV..." as buttons and in
// the table's context menu. Copy (also Ctrl+C) puts the selected rows, or every row when none
// is selected, on the clipboard as tab-separated text with a header line, ready to paste into
// a spreadsheet; Export CSV writes every alert to a file the user picks.
//
// Threads: GUI thread only. The model must outlive the window.
class CellWatchWindow : public QWidget {
    Q_OBJECT

  public:
    explicit CellWatchWindow(CellWatchAlertModel& model, QWidget* parent = nullptr);

    QTableView* table() const { return table_; }
    QAction* copyAction() const { return copyAction_; }
    QAction* exportCsvAction() const { return exportCsvAction_; }

    // The rows Copy takes, in table order, as "\n"-ended lines of tab-separated cells after
    // the column titles. Tabs and line breaks inside a cell become spaces, so every alert
    // stays one line.
    QString selectedRowsText() const;
    void copySelectedRows();
    // Asks for a file, then writes it with exportCsv().
    void exportCsvWithDialog();
    // Writes every alert to path; a failure is also shown to the user with its reason.
    CellWatchCsvWriter::Result exportCsv(const QString& path);

  private:
    void createActions();
    void createTable();
    QWidget* createButtonBar();
    QList<int> rowsToCopy() const;

    CellWatchAlertModel& model_;
    QTableView* table_ = nullptr;
    QAction* copyAction_ = nullptr;
    QAction* exportCsvAction_ = nullptr;
};
