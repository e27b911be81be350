/*
 * Keeps the alerts in a deque whose index is the table row and gives views their text. A new alert
 * enters at the front, so the rows already there move down by one, and a full deque first loses
 * its back entry. Each change to the deque stands between the matching begin and end calls, which
 * views and selections need to follow the rows. data() and direct callers share displayText(), so
 * both get the same text.
 */
#include "watch/qt/CellWatchAlertModel.h"

#include <algorithm>
#include <array>

namespace {

// In the order of the Column enum, whose values index this array.
constexpr std::array<const char*, CellWatchAlertModel::ColumnCount> kColumnTitles = {"Time", "Rule", "Cell",
                                                                                     "Details", "Position"};

} // namespace

CellWatchAlertModel::CellWatchAlertModel(int limit, QObject* parent)
    : QAbstractTableModel(parent), limit_(std::max(limit, 1))
{
}

void CellWatchAlertModel::addAlert(const CellWatchAlert& alert, const QDateTime& time)
{
    // Dropping first keeps the count within the limit: with a limit of 3 and 3 alerts, row 2 goes,
    // then the new alert becomes row 0.
    if (static_cast<int>(entries_.size()) >= limit_)
        dropOldest();
    beginInsertRows(QModelIndex(), 0, 0);
    entries_.push_front({alert, time});
    endInsertRows();
}

void CellWatchAlertModel::dropOldest()
{
    // Needs a non-empty deque; addAlert() calls this only when the limit, at least 1, is reached.
    const int last = static_cast<int>(entries_.size()) - 1;
    beginRemoveRows(QModelIndex(), last, last);
    entries_.pop_back();
    endRemoveRows();
}

void CellWatchAlertModel::clear()
{
    beginResetModel();
    entries_.clear();
    endResetModel();
}

QString CellWatchAlertModel::displayText(int row, int column) const
{
    // A row out of range throws here, while an unknown column gives empty text; data() checks its
    // index beforehand.
    const Entry& entry = entryAt(row);
    const CellWatchAlert& alert = entry.alert;
    switch (column) {
    case TimeColumn: return entry.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case RuleColumn: return QString::fromStdString(alert.rule);
    case CellColumn: return QString::fromStdString(alert.cell);
    case DetailsColumn: return QString::fromStdString(alert.details);
    case PositionColumn:
        if (!alert.position)
            return {};
        return coordinateText(alert.position->first) + QStringLiteral(", ") +
               coordinateText(alert.position->second);
    default: return {};
    }
}

int CellWatchAlertModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and the cells of a table have no children.
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int CellWatchAlertModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CellWatchAlertModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    return displayText(index.row(), index.column());
}

QVariant CellWatchAlertModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    return columnTitle(section);
}

QString CellWatchAlertModel::columnTitle(int column)
{
    if (column < 0 || column >= ColumnCount)
        return {};
    return QString::fromLatin1(kColumnTitles[static_cast<std::size_t>(column)]);
}

QString CellWatchAlertModel::coordinateText(double degrees)
{
    return QString::number(degrees, 'f', 7);
}
