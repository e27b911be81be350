#pragma once

#include "watch/CellWatchAlert.h"

#include <QAbstractTableModel>
#include <QDateTime>

#include <deque>

// The cell watch's alerts as a table, newest first (row 0 is the latest), each with the time
// it was raised at. Bounded: beyond the limit the oldest alert goes, so that a long drive
// cannot grow memory without end.
//
// Threads: GUI thread only.
class CellWatchAlertModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column { TimeColumn, RuleColumn, CellColumn, DetailsColumn, PositionColumn, ColumnCount };

    struct Entry {
        CellWatchAlert alert;
        QDateTime time;
    };

    static constexpr int kDefaultLimit = 100000;

    // limit: the most alerts kept (at least one).
    explicit CellWatchAlertModel(int limit = kDefaultLimit, QObject* parent = nullptr);

    void addAlert(const CellWatchAlert& alert, const QDateTime& time);
    void clear();

    int limit() const { return limit_; }
    const Entry& entryAt(int row) const { return entries_.at(static_cast<std::size_t>(row)); }
    // The text a cell shows: local time as "yyyy-MM-dd HH:mm:ss", position as
    // "52.5200000, 13.4050000" or empty when unknown.
    QString displayText(int row, int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static QString columnTitle(int column);
    // A coordinate as the table and the CSV export write it: degrees with 7 decimals (about
    // 1 cm), more than any position source delivers.
    static QString coordinateText(double degrees);

  private:
    void dropOldest();

    int limit_;
    std::deque<Entry> entries_; // front is the newest
};
