#include "tracelog/TraceListModel.h"

#include "tracelog/TraceEvent.h"

#include <algorithm>
#include <iterator>

TraceListModel::TraceListModel(QObject* parent) : QAbstractListModel(parent) {}

TraceListModel::~TraceListModel() = default;

int TraceListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : size();
}

QVariant TraceListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return QString::fromStdString(shownText(index.row()));
    return {};
}

TraceEvent* TraceListModel::eventAt(int row) const
{
    return row >= 0 && row < size() ? rows_[static_cast<std::size_t>(row)].event.get() : nullptr;
}

bool TraceListModel::isNoticeAt(int row) const
{
    return row >= 0 && row < size() && rows_[static_cast<std::size_t>(row)].isNotice;
}

std::string TraceListModel::shownText(int row) const
{
    const TraceEvent* event = eventAt(row);
    if (event == nullptr)
        return {};
    std::string text = event->getIndexText();
    if (showThreadColumn_)
        text += event->getThreadText();
    return text + event->getText();
}

int TraceListModel::maxTextWidth(const Measure& measure) const
{
    int widest = 0;
    for (const Row& row : rows_) {
        if (row.textWidth < 0)
            row.textWidth = measure(*row.event);
        widest = std::max(widest, row.textWidth);
    }
    return widest;
}

void TraceListModel::insertEvents(int position, std::vector<Row> rows)
{
    if (rows.empty())
        return;
    position = std::clamp(position, 0, size());
    beginInsertRows(QModelIndex(), position, position + static_cast<int>(rows.size()) - 1);
    rows_.insert(rows_.begin() + position, std::make_move_iterator(rows.begin()),
                 std::make_move_iterator(rows.end()));
    endInsertRows();
}

void TraceListModel::removeEvents(int first, int count)
{
    if (first < 0 || count <= 0 || first + count > size())
        return;
    beginRemoveRows(QModelIndex(), first, first + count - 1);
    rows_.erase(rows_.begin() + first, rows_.begin() + first + count);
    endRemoveRows();
}

void TraceListModel::replaceEvent(int row, Row replacement)
{
    if (row < 0 || row >= size())
        return;
    rows_[static_cast<std::size_t>(row)] = std::move(replacement);
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed);
}

void TraceListModel::forgetTextWidths()
{
    for (Row& row : rows_)
        row.textWidth = -1;
}

void TraceListModel::clearEvents()
{
    if (rows_.empty())
        return;
    beginResetModel();
    rows_.clear();
    endResetModel();
}

void TraceListModel::setShowThreadColumn(bool show)
{
    if (show == showThreadColumn_)
        return;
    showThreadColumn_ = show;
    if (!rows_.empty())
        emit dataChanged(index(0), index(size() - 1));
}
