/*
 * Turns arriving events into batches, each of which changes the rows in a few model operations. A
 * call off the GUI thread leaves its event in the inbox and may queue takeWaiting(); a GUI-thread
 * call empties the inbox first, and both ways meet in addEvents(). There the limit plans against
 * the unchanged row count, old rows go, the notice is written and the surviving events are
 * appended. Row changes are announced to attached views through Qt's insert, remove, reset or data
 * signals.
 */
#include "tracelog/TraceListModel.h"

#include "platform/qt/GuiThread.h"
#include "res/StringTable.h"
#include "tracelog/TraceEvent.h"
#include "tracelog/TraceFormatComment.h"

#include <algorithm>
#include <iterator>

TraceListModel::TraceListModel(QObject* parent) : QAbstractListModel(parent) {}

TraceListModel::~TraceListModel() = default;

int TraceListModel::add(std::unique_ptr<TraceEvent> event)
{
    if (!GuiThread::isCurrent()) {
        // A hand-over is queued only when push() asks for one, so a burst can share it. With the
        // model as context object, Qt discards the queued lambda if the model is destroyed first.
        if (inbox_.push(std::move(event)))
            QMetaObject::invokeMethod(
                this, [this] { takeWaiting(); }, Qt::QueuedConnection);
        return 0;
    }
    TraceEventInbox::Events events = inbox_.takeAll();
    events.push_back(std::move(event));
    return addEvents(std::move(events));
}

void TraceListModel::takeWaiting()
{
    TraceEventInbox::Events events = inbox_.takeAll();
    // An empty batch would still set modified_ and emit changed().
    if (!events.empty())
        addEvents(std::move(events));
}

// The whole batch changes the rows in a few model operations, however long it is; the end
// state is that of adding the events one at a time.
int TraceListModel::addEvents(TraceEventInbox::Events events)
{
    // Must come first: further down, the events are moved into rows or dropped with the batch.
    appendToLogFile(events);
    emit eventsArriving();
    const bool hadNotice = isNoticeAt(limit_.noticeRow());
    // With limit 20, no fixed rows and 20 rows including the notice, one new event gives removeOld
    // 1: row 2 goes, the notice at row 1 is rewritten, 19 rows remain and the append makes 20.
    const TraceListLimit::Plan plan = limit_.planAdding(size(), hadNotice, static_cast<int>(events.size()));
    applyLimitPlan(plan, hadNotice);
    std::vector<Row> rows;
    rows.reserve(events.size() - static_cast<std::size_t>(plan.dropNew));
    for (auto event = events.begin() + plan.dropNew; event != events.end(); ++event)
        rows.push_back(Row{std::move(*event), -1, false});
    insertEvents(size(), std::move(rows));
    modified_ = true;
    emit changed();
    return size() - 1;
}

// Every event goes to the file, also those the limit drops before they are shown; the
// deletion notices do not arrive through add() and are never written.
void TraceListModel::appendToLogFile(const TraceEventInbox::Events& events)
{
    if (!logFile_.isAppending())
        return;
    for (const auto& event : events) {
        logFile_.append(event->getLine());
        logFile_.append("\r\n");
    }
    logFile_.flush();
}

void TraceListModel::applyLimitPlan(const TraceListLimit::Plan& plan, bool hadNotice)
{
    const int head = limit_.noticeRow();
    // An old notice keeps its row and is replaced below, so removal starts one row after it.
    // Without one, removal starts at head itself and the new notice is inserted there.
    if (plan.removeOld > 0)
        removeEvents(head + (hadNotice ? 1 : 0), plan.removeOld);
    if (!plan.anyDeleted)
        return;
    if (hadNotice) {
        rows_[static_cast<std::size_t>(head)] = makeNotice();
        const QModelIndex notice = index(head);
        emit dataChanged(notice, notice);
    } else {
        std::vector<Row> notice;
        notice.push_back(makeNotice());
        insertEvents(head, std::move(notice));
    }
}

TraceListModel::Row TraceListModel::makeNotice() const
{
    // The number comes from limit_, so planAdding() must have counted this batch's deletions
    // already.
    return Row{std::make_unique<TraceFormatComment>(-1, IDS_LOG_ENTRIES_DELETED, limit_.noticeNumber()), -1,
               true};
}

void TraceListModel::setLimit(int limit)
{
    limit_.setLimit(limit);
    if (limit_.isOn())
        setLimitOn(true);
}

void TraceListModel::setLimitOn(bool on)
{
    limit_.setOn(on);
    // Also 0 when the limit is off. With limit 20, no fixed rows and 25 rows it is 6: rows 1 to 6
    // go and 19 stay, so the next event fits without a deletion.
    const int excess = limit_.rowsToTrim(size());
    if (excess == 0)
        return;
    const int head = limit_.noticeRow();
    // Counted before the rows go, since a notice among them must not count as a deleted event.
    const auto noticeRows = std::count_if(rows_.begin() + head, rows_.begin() + head + excess,
                                          [](const Row& row) { return row.isNotice; });
    removeEvents(head, excess);
    limit_.countDeleted(excess - static_cast<int>(noticeRows));
    modified_ = true;
    emit changed();
}

int TraceListModel::save(const std::string& fileName)
{
    std::string contents;
    for (const Row& row : rows_)
        contents += row.event->getLine() + "\r\n";
    const int error = logFile_.save(fileName, contents);
    if (error != 0)
        return error;
    modified_ = false;
    emit changed();
    return 0;
}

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

void TraceListModel::forgetTextWidths()
{
    for (Row& row : rows_)
        row.textWidth = -1;
}

void TraceListModel::setShowThreadColumn(bool show)
{
    if (show == showThreadColumn_)
        return;
    showThreadColumn_ = show;
    if (!rows_.empty())
        emit dataChanged(index(0), index(size() - 1));
}

void TraceListModel::deleteRows(const std::vector<int>& rows)
{
    if (rows.empty())
        return;
    // From the bottom up, one model operation per run of adjacent rows.
    auto run = rows.rbegin();
    // Rows 2, 3 and 7 go as row 7 alone, then two rows from row 2; working upwards keeps the
    // remaining numbers valid. The numbers must be distinct, as a repeated one would hit the row
    // that moved up.
    while (run != rows.rend()) {
        auto runEnd = run + 1;
        while (runEnd != rows.rend() && *runEnd == *(runEnd - 1) - 1)
            ++runEnd;
        const int firstRow = *(runEnd - 1);
        removeEvents(firstRow, *run - firstRow + 1);
        run = runEnd;
    }
    modified_ = true;
    emit changed();
}

void TraceListModel::clearEvents()
{
    if (!rows_.empty()) {
        beginResetModel();
        rows_.clear();
        endResetModel();
    }
    modified_ = true;
    emit changed();
}

void TraceListModel::insertEvents(int position, std::vector<Row> rows)
{
    if (rows.empty())
        return;
    position = std::clamp(position, 0, size());
    // Qt takes the last row inclusively, so an empty batch, whose range would end before it
    // starts, has to return above.
    beginInsertRows(QModelIndex(), position, position + static_cast<int>(rows.size()) - 1);
    rows_.insert(rows_.begin() + position, std::make_move_iterator(rows.begin()),
                 std::make_move_iterator(rows.end()));
    endInsertRows();
}

void TraceListModel::removeEvents(int first, int count)
{
    // A range not wholly inside the list is ignored, not shortened.
    if (first < 0 || count <= 0 || first + count > size())
        return;
    beginRemoveRows(QModelIndex(), first, first + count - 1);
    rows_.erase(rows_.begin() + first, rows_.begin() + first + count);
    endRemoveRows();
}
