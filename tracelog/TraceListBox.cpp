#include "tracelog/TraceListBox.h"

#include "platform/qt/GuiThread.h"
#include "platform/MessagePresenter.h"
#include "res/StringTable.h"
#include "tracelog/LogFileWriter.h"
#include "tracelog/LogPrinter.h"
#include "tracelog/TraceError.h"
#include "tracelog/TraceEvent.h"
#include "tracelog/TraceFormatComment.h"
#include "tracelog/TraceFormatMessage.h"
#include "tracelog/TraceListLink.h"
#include "tracelog/TraceRowDelegate.h"

#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QStyleOptionFocusRect>

#include <algorithm>

namespace {

constexpr int minimumLimit = 20;
constexpr const char* indexColumnSample = "0000000 ";
constexpr const char* threadColumnSample = "00000000  ";

QColor toQColor(COLORREF colour)
{
    return QColor(redOf(colour), greenOf(colour), blueOf(colour));
}

// "Description|pattern|..." as the string table keeps file filters, in the dialog's form.
QString dialogFilter(const std::string& tableFilter)
{
    const QStringList parts = QString::fromStdString(tableFilter).split(u'|', Qt::SkipEmptyParts);
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << (parts[i].contains(parts[i + 1]) ? parts[i] : parts[i] + " (" + parts[i + 1] + ")");
    return filters.join(";;");
}

bool askWithFileDialog(QWidget* parent, const std::string& title, std::string& fileName)
{
    QFileDialog dialog(parent, QString::fromStdString(title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("log"));
    dialog.setNameFilter(dialogFilter(StringTable::load(IDS_LOG_FILE_FILTER).value_or(std::string())));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fileName = QFile::encodeName(dialog.selectedFiles().first()).toStdString();
    return true;
}

} // namespace

// What the limit does to the list when a batch of events arrives: the same end state as
// adding the events one at a time, worked out on counts so that the rows change in a few
// model operations however long the batch is.
struct TraceListBox::LimitPlan {
    bool hadNotice = false;   // the deletion notice stood at its place before the batch
    bool anyDeleted = false;  // the limit removed rows, so the notice is (re)written
    int removeOld = 0;        // existing rows removed after the fixed rows (and the notice)
    int dropNew = 0;          // events of the batch removed before they were ever shown
};

TraceListBox::TraceListBox(QWidget* parent) : QListView(parent)
{
    setModel(&model_);
    setItemDelegate(new TraceRowDelegate(this));
    setSelectionMode(QAbstractItemView::MultiSelection);
    // Every event class is one line high; uniform rows keep the layout cheap for long lists.
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &TraceListBox::changed);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, &TraceListBox::changed);
}

TraceListBox::~TraceListBox()
{
    setLink(nullptr);
    // The window around the list is being destroyed too: it must hear of no more changes.
    blockSignals(true);
    setModel(nullptr);
}

void TraceListBox::setLink(TraceListLink* link)
{
    if (link_ != nullptr && link_ != link)
        link_->detach(this);
    link_ = link;
}

int TraceListBox::add(TraceEvent* event)
{
    if (!GuiThread::isCurrent()) {
        if (inbox_.push(event))
            QMetaObject::invokeMethod(this, [this] { takeInbox(); }, Qt::QueuedConnection);
        return 0;
    }
    std::vector<TraceEvent*> events = inbox_.takeAll();
    events.push_back(event);
    return addEvents(std::move(events));
}

void TraceListBox::takeInbox()
{
    std::vector<TraceEvent*> events = inbox_.takeAll();
    if (!events.empty())
        addEvents(std::move(events));
}

int TraceListBox::addEvents(std::vector<TraceEvent*> events)
{
    if (savingToFile_) {
        for (TraceEvent* event : events)
            queueAppend(event);
        appender_.flush();
    }
    startBurst();
    const LimitPlan plan = planLimit(static_cast<int>(events.size()));
    applyLimitPlan(plan, events);
    insertNewRows(events, static_cast<std::size_t>(plan.dropNew));
    modified_ = true;
    extentStale_ = true;
    notifyChanged();
    return model_.size() - 1;
}

TraceListBox::LimitPlan TraceListBox::planLimit(int newEvents)
{
    LimitPlan plan;
    const int head = fixedRows_ + 1;
    plan.hadNotice = model_.isNoticeAt(head);
    bool noticeThere = plan.hadNotice;
    int count = model_.size();
    int oldTail = std::max(0, count - head - (noticeThere ? 1 : 0));
    int newTail = 0;
    auto removeFromTail = [&] {
        if (oldTail > 0) {
            --oldTail;
            ++plan.removeOld;
        } else if (newTail > 0) {
            --newTail;
            ++plan.dropNew;
        } else {
            return false;
        }
        --count;
        return true;
    };
    for (int i = 0; i < newEvents; ++i) {
        bool deleted = false;
        bool firstPass = true;
        while (limitOn_ && count >= limit_) {
            // The first pass also removes the row at the notice's place: the previous
            // notice, or (the very first time) one more event, which the notice's +1 counts.
            if (firstPass) {
                firstPass = false;
                if (noticeThere) {
                    noticeThere = false;
                    --count;
                } else if (!removeFromTail()) {
                    break;
                }
            }
            if (!removeFromTail())
                break;
            ++deletedCount_;
            deleted = true;
        }
        if (deleted) {
            noticeThere = true;
            plan.anyDeleted = true;
            ++count;
        }
        ++count;
        ++newTail;
    }
    return plan;
}

void TraceListBox::applyLimitPlan(const LimitPlan& plan, std::vector<TraceEvent*>& events)
{
    const int head = fixedRows_ + 1;
    if (plan.removeOld > 0)
        model_.removeEvents(head + (plan.hadNotice ? 1 : 0), plan.removeOld);
    for (int i = 0; i < plan.dropNew; ++i) {
        delete events[static_cast<std::size_t>(i)];
        events[static_cast<std::size_t>(i)] = nullptr;
    }
    if (!plan.anyDeleted)
        return;
    TraceListModel::Row notice = makeRow(makeNotice(), true);
    if (plan.hadNotice) {
        model_.replaceEvent(head, std::move(notice));
    } else {
        std::vector<TraceListModel::Row> rows;
        rows.push_back(std::move(notice));
        model_.insertEvents(head, std::move(rows));
    }
}

void TraceListBox::insertNewRows(std::vector<TraceEvent*>& events, std::size_t firstKept)
{
    std::vector<TraceListModel::Row> rows;
    rows.reserve(events.size() - std::min(firstKept, events.size()));
    for (std::size_t i = firstKept; i < events.size(); ++i)
        rows.push_back(makeRow(events[i], false));
    model_.insertEvents(model_.size(), std::move(rows));
}

TraceListModel::Row TraceListBox::makeRow(TraceEvent* event, bool isNotice) const
{
    TraceListModel::Row row;
    row.event.reset(event);
    row.isNotice = isNotice;
    return row;
}

TraceEvent* TraceListBox::makeNotice() const
{
    return new TraceFormatComment(-1, IDS_LOG_ENTRIES_DELETED, deletedCount_ + 1);
}

void TraceListBox::startBurst()
{
    if (burstPending_)
        return;
    followNewest_ = isEmpty() || isRowVisible(model_.size() - 1);
    burstPending_ = true;
    QMetaObject::invokeMethod(this, [this] { finishBurst(); }, Qt::QueuedConnection);
}

// A list that showed its newest row keeps showing it; one the user scrolled up stays where
// it was.
void TraceListBox::finishBurst()
{
    burstPending_ = false;
    if (extentStale_)
        refreshExtent();
    if (followNewest_ && !isEmpty() && !isRowEntirelyVisible(model_.size() - 1))
        scrollToBottom();
}

int TraceListBox::maxExtent() const
{
    return extentStale_ ? currentExtent() : maxExtent_;
}

int TraceListBox::currentExtent() const
{
    if (isEmpty())
        return 0;
    const int widest = model_.maxTextWidth([this](const TraceEvent& event) { return measureText(event); });
    return widest + indexColumnWidth() + threadColumnWidth();
}

int TraceListBox::measureText(const TraceEvent& event) const
{
    return fontMetrics().horizontalAdvance(QString::fromStdString(event.getText()));
}

// Rows are as wide as the widest row; the view measures them again on its next layout.
void TraceListBox::refreshExtent()
{
    extentStale_ = false;
    const int extent = currentExtent();
    if (extent == maxExtent_)
        return;
    maxExtent_ = extent;
    scheduleDelayedItemsLayout();
}

void TraceListBox::notifyChanged()
{
    emit changed();
}

void TraceListBox::setLimit(int limit)
{
    if (limit < 0) {
        limitOn_ = false;
        return;
    }
    limit_ = std::max({limit, minimumLimit, fixedRows_ + minimumLimit});
    setLimitOn(true);
}

void TraceListBox::setLimitOn(bool on)
{
    limitOn_ = on;
    const int head = fixedRows_ + 1;
    if (!on || model_.size() < limit_ || model_.size() <= head)
        return;
    const int excess = std::min(model_.size() - limit_ + 1, model_.size() - head);
    int removedEvents = excess;
    for (int row = head; row < head + excess; ++row)
        removedEvents -= model_.isNoticeAt(row) ? 1 : 0;
    model_.removeEvents(head, excess);
    deletedCount_ += removedEvents;
    modified_ = true;
    refreshExtent();
    notifyChanged();
}

void TraceListBox::setShowThreadColumn(bool show)
{
    showThreadColumn_ = show;
    threadColumnWidth_ = 0;
    model_.setShowThreadColumn(show);
    refreshExtent();
    viewport()->update();
}

int TraceListBox::lineHeight() const
{
    if (lineHeight_ == 0)
        lineHeight_ = std::max(fontMetrics().height() + fontMetrics().leading(), 1);
    return lineHeight_;
}

int TraceListBox::indexColumnWidth() const
{
    if (indexColumnWidth_ == 0)
        indexColumnWidth_ = fontMetrics().horizontalAdvance(QLatin1String(indexColumnSample));
    return indexColumnWidth_;
}

int TraceListBox::threadColumnWidth() const
{
    if (!showThreadColumn_)
        return 0;
    if (threadColumnWidth_ == 0)
        threadColumnWidth_ = fontMetrics().horizontalAdvance(QLatin1String(threadColumnSample));
    return threadColumnWidth_;
}

void TraceListBox::changeEvent(QEvent* event)
{
    QListView::changeEvent(event);
    if (event->type() != QEvent::FontChange)
        return;
    lineHeight_ = indexColumnWidth_ = threadColumnWidth_ = 0;
    model_.forgetTextWidths();
    refreshExtent();
}

// The view's own copy would take the current row's shown text; the log copies full lines.
void TraceListBox::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void TraceListBox::paintEvent(QPaintEvent* event)
{
    if (!isEmpty()) {
        QListView::paintEvent(event);
        return;
    }
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(viewport());
        focus.rect = viewport()->rect();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

int TraceListBox::topRow() const
{
    return verticalScrollBar()->value();
}

void TraceListBox::setTopRow(int row)
{
    executeDelayedItemsLayout();
    verticalScrollBar()->setValue(row);
}

int TraceListBox::rowsPerPage(bool partialCounts) const
{
    const int height = viewport()->height();
    const int rows = height / lineHeight();
    return partialCounts && height % lineHeight() != 0 ? rows + 1 : rows;
}

bool TraceListBox::isRowVisible(int row) const
{
    return row >= topRow() && row < topRow() + rowsPerPage(true);
}

bool TraceListBox::isRowEntirelyVisible(int row) const
{
    return row >= topRow() && row < topRow() + rowsPerPage(false);
}

std::vector<int> TraceListBox::selectedRowNumbers() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool TraceListBox::hasSelectedRows() const
{
    return selectionModel()->hasSelection();
}

int TraceListBox::caretRow() const
{
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

void TraceListBox::selectOnly(int row)
{
    selectionModel()->setCurrentIndex(model_.index(row), QItemSelectionModel::ClearAndSelect);
}

int TraceListBox::findError(int from, int step) const
{
    for (int row = from; row >= 0 && row < model_.size(); row += step) {
        if (dynamic_cast<const TraceError*>(model_.eventAt(row)) != nullptr)
            return row;
    }
    return -1;
}

void TraceListBox::first()
{
    if (isEmpty())
        return;
    setTopRow(0);
    selectOnly(0);
    notifyChanged();
}

void TraceListBox::previousError()
{
    const int row = findError(caretRow() - 1, -1);
    if (row < 0)
        return;
    setTopRow(row < 4 ? row : row - 3);
    selectOnly(row);
    notifyChanged();
}

void TraceListBox::nextError()
{
    const int row = findError(caretRow() + 1, +1);
    if (row < 0)
        return;
    setTopRow(row < 4 ? row : row - 3);
    selectOnly(row);
    notifyChanged();
}

void TraceListBox::last()
{
    if (isEmpty())
        return;
    const int lastRow = model_.size() - 1;
    setTopRow(lastRow);
    selectOnly(lastRow);
    notifyChanged();
}

bool TraceListBox::canFirst() const
{
    return !isEmpty() && (!selectionModel()->isRowSelected(0) || topRow() > 0);
}

bool TraceListBox::canPreviousError() const
{
    return caretRow() > 0 && findError(caretRow() - 1, -1) >= 0;
}

bool TraceListBox::canNextError() const
{
    return findError(caretRow() + 1, +1) >= 0;
}

bool TraceListBox::canLast() const
{
    const int lastRow = model_.size() - 1;
    if (model_.size() < 2)
        return false;
    return !isRowEntirelyVisible(lastRow) ||
           (hasSelectedRows() && !selectionModel()->isRowSelected(lastRow));
}

bool TraceListBox::copySelection()
{
    const std::vector<int> rows = selectedRowNumbers();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (rows.empty() || clipboard == nullptr)
        return false;
    std::string text;
    for (int row : rows)
        text += model_.eventAt(row)->getLine() + "\r\n";
    clipboard->setText(QString::fromStdString(text));
    return true;
}

void TraceListBox::cutSelection()
{
    if (copySelection())
        deleteSelection();
}

void TraceListBox::deleteSelection()
{
    const std::vector<int> rows = selectedRowNumbers();
    if (rows.empty())
        return;
    // From the bottom up, one model operation per run of adjacent rows.
    auto run = rows.rbegin();
    while (run != rows.rend()) {
        auto runEnd = run + 1;
        while (runEnd != rows.rend() && *runEnd == *(runEnd - 1) - 1)
            ++runEnd;
        const int firstRow = *(runEnd - 1);
        model_.removeEvents(firstRow, *run - firstRow + 1);
        run = runEnd;
    }
    modified_ = true;
    refreshExtent();
    notifyChanged();
}

void TraceListBox::clearAll()
{
    model_.clearEvents();
    modified_ = true;
    refreshExtent();
    notifyChanged();
}

void TraceListBox::selectAll()
{
    if (isEmpty())
        return;
    setUpdatesEnabled(false);
    selectionModel()->select(QItemSelection(model_.index(0), model_.index(model_.size() - 1)),
                             QItemSelectionModel::Select);
    setUpdatesEnabled(true);
}

bool TraceListBox::saveToFile(bool useStoredName)
{
    std::string fileName = logFileName_;
    if ((!useStoredName || fileName.empty()) && !askFileName(useStoredName, fileName))
        return false;
    return writeFile(fileName);
}

bool TraceListBox::askFileName(bool useStoredName, std::string& fileName)
{
    const std::string title =
        StringTable::load(useStoredName ? IDS_SAVE_TRACE_LOG : IDS_SAVE_TRACE_LOG_AS).value_or(std::string());
    std::string chosen;
    const bool accepted = fileNameAsker_ ? fileNameAsker_(title, chosen) : askWithFileDialog(this, title, chosen);
    if (!accepted || chosen.empty())
        return false;
    fileName = chosen;
    return true;
}

bool TraceListBox::writeFile(const std::string& fileName)
{
    std::string contents;
    for (int row = 0; row < model_.size(); ++row)
        contents += model_.eventAt(row)->getLine() + "\r\n";
    const int error = LogFileWriter::replace(fileName, contents);
    if (error != 0) {
        reportSaveFailure(error);
        return false;
    }
    logFileName_ = fileName;
    modified_ = false;
    // The saved file replaced the one being appended to; later lines go to the new one.
    if (savingToFile_)
        appender_.open(logFileName_);
    notifyChanged();
    return true;
}

void TraceListBox::reportSaveFailure(int error)
{
    MessagePresenter::show(StringTable::load(IDS_LOG_FILE_OPEN_FAILED).value_or(std::string()),
                           MB_OK | MB_ICONSTOP);
    add(new TraceFormatMessage(-1, error));
}

bool TraceListBox::setSavingToFile(bool on)
{
    if (savingToFile_) {
        savingToFile_ = on;
        if (!on)
            appender_.close();
        return true;
    }
    if (!on)
        return false;
    savingToFile_ = saveToFile(false);
    if (savingToFile_)
        appender_.open(logFileName_);
    return savingToFile_;
}

void TraceListBox::appendToFile(TraceEvent* event)
{
    queueAppend(event);
    appender_.flush();
}

// A file that could not be opened is tried again with the next event, as every append
// opens the file anew.
void TraceListBox::queueAppend(TraceEvent* event)
{
    if (logFileName_.empty())
        return;
    if (!appender_.isOpen() && appender_.open(logFileName_) != 0)
        return;
    appender_.append(event->getLine());
    appender_.append("\r\n");
}

void TraceListBox::print()
{
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    configurePrintDialog(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return;
    printTo(printer, dialog.printRange() == QAbstractPrintDialog::Selection);
}

void TraceListBox::configurePrintDialog(QPrintDialog& dialog) const
{
    const std::size_t selected = selectedRowNumbers().size();
    // Printing to a file stays offered: on Linux it is the PDF printer, and often the only one.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, selected >= 2);
    dialog.setPrintRange(selected > 10 ? QAbstractPrintDialog::Selection : QAbstractPrintDialog::AllPages);
}

bool TraceListBox::printTo(QPrinter& printer, bool selectionOnly)
{
    std::vector<int> rows = selectionOnly ? selectedRowNumbers() : std::vector<int>();
    if (!selectionOnly) {
        rows.resize(static_cast<std::size_t>(model_.size()));
        for (std::size_t row = 0; row < rows.size(); ++row)
            rows[row] = static_cast<int>(row);
    }
    LogPrinter logPrinter(printer);
    if (!logPrinter.startDoc())
        return false;
    QPainter& painter = logPrinter.painter();
    for (int row : rows) {
        const TraceEvent* event = model_.eventAt(row);
        painter.save();
        painter.setPen(toQColor(event->getColor()));
        logPrinter.printLine(event->getLine());
        painter.restore();
    }
    logPrinter.endDoc();
    return true;
}
