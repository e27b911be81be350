/*
 * Shows a model's events as a list and adds moving between errors, copying, saving and printing. A
 * burst of events is absorbed in steps: eventsArriving notes whether the newest row is in view,
 * the model's changed signal marks the width stale, and one queued settle() then measures and
 * scrolls for the whole burst. Column and line sizes are measured on first use and kept until the
 * font changes, 0 meaning not measured. Row arithmetic relies on the scroll bar counting rows,
 * which ties topRow(), setTopRow() and the visibility tests together.
 */
#include "tracelog/TraceListBox.h"

#include "platform/MessagePresenter.h"
#include "res/StringTable.h"
#include "tracelog/LogPrinter.h"
#include "tracelog/RowColour.h"
#include "tracelog/TraceError.h"
#include "tracelog/TraceEvent.h"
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

// Texts the columns are sized by: seven digits and a blank for the index, eight digits and two
// blanks for the thread, whose number getThreadText() writes as eight hex digits.
constexpr const char* kIndexColumnSample = "0000000 ";
constexpr const char* kThreadColumnSample = "00000000  ";

// "Description|pattern|..." as the string table keeps file filters, in the dialog's form.
QString dialogFilter(const std::string& tableFilter)
{
    const QStringList parts = QString::fromStdString(tableFilter).split(u'|', Qt::SkipEmptyParts);
    QStringList filters;
    // Parts are read in pairs, and a last one without a pattern is ignored. "Logs|*.log|All
    // (*.*)|*.*" becomes "Logs (*.log);;All (*.*)": a description that already contains its
    // pattern is not given it twice.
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
    // File names reach the system as bytes, so the dialog's text is converted to the file system's
    // encoding here.
    fileName = QFile::encodeName(dialog.selectedFiles().first()).toStdString();
    return true;
}

} // namespace

TraceListBox::TraceListBox(QWidget* parent) : QListView(parent)
{
    // Has to precede the connections below, because setModel() gives the view a new selection
    // model and they must attach to that one.
    setModel(&model_);
    // The view does not take ownership of a delegate; passing this as its parent gets it deleted
    // with the list.
    setItemDelegate(new TraceRowDelegate(this));
    setSelectionMode(QAbstractItemView::MultiSelection);
    // Every event class is one line high; uniform rows keep the layout cheap for long lists.
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &TraceListBox::changed);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, &TraceListBox::changed);
    connect(&model_, &TraceListModel::eventsArriving, this, &TraceListBox::noteWhereTheViewStands);
    connect(&model_, &TraceListModel::changed, this, &TraceListBox::rowsChanged);
}

TraceListBox::~TraceListBox()
{
    setLink(nullptr);
    // The window around the list is being destroyed too: it must hear of no more changes.
    blockSignals(true);
    // The base class is destroyed last, so the view lets go of the model here, while both are
    // still whole.
    model_.disconnect(this);
    setModel(nullptr);
}

// A link that is being replaced is told to detach from this list first; setting the same link
// again leaves it attached.
void TraceListBox::setLink(TraceListLink* link)
{
    if (link_ != nullptr && link_ != link)
        link_->detach(this);
    link_ = link;
}

int TraceListBox::add(std::unique_ptr<TraceEvent> event)
{
    return model_.add(std::move(event));
}

// A list that showed its newest row before events arrived keeps showing it; one the user
// scrolled up stays where it was.
void TraceListBox::noteWhereTheViewStands()
{
    // Only the first arrival since the last settle() is looked at. Later in a burst the newest row
    // may already lie below the view, and asking again would wrongly stop the following.
    if (positionNoted_)
        return;
    positionNoted_ = true;
    followNewest_ = isEmpty() || isRowVisible(model_.size() - 1);
    scheduleSettling();
}

void TraceListBox::rowsChanged()
{
    extentStale_ = true;
    scheduleSettling();
    emit changed();
}

void TraceListBox::scheduleSettling()
{
    if (settlingPending_)
        return;
    settlingPending_ = true;
    // Queued, so it runs once control is back in the event loop, after the rest of the burst. With
    // this as the context, the call is dropped if the list is destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { settle(); }, Qt::QueuedConnection);
}

void TraceListBox::settle()
{
    // The flags are cleared before the work, so a change arriving during it can schedule another
    // round.
    settlingPending_ = false;
    positionNoted_ = false;
    if (extentStale_)
        refreshExtent();
    // A last row that was only partly visible counts as followed, but scrolling is needed whenever
    // the row is not entirely in view.
    if (followNewest_ && !isEmpty() && !isRowEntirelyVisible(model_.size() - 1))
        scrollToBottom();
    followNewest_ = false;
}

// A caller asking between a change and settle() gets a fresh measurement, which is not stored;
// refreshExtent() remains the one place that updates maxExtent_.
int TraceListBox::maxExtent() const
{
    return extentStale_ ? currentExtent() : maxExtent_;
}

int TraceListBox::currentExtent() const
{
    if (isEmpty())
        return 0;
    // The model finds the widest text using measureText(), which leaves out the index and thread
    // columns; these are added once here. A widest text of 300 pixels with columns of 56 and 70
    // gives 426.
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

void TraceListBox::setShowThreadColumn(bool show)
{
    showThreadColumn_ = show;
    // Zero makes threadColumnWidth() measure again when next asked. The repaint below is requested
    // separately because refreshExtent() does nothing when the total width stays the same, as in
    // an empty list.
    threadColumnWidth_ = 0;
    model_.setShowThreadColumn(show);
    refreshExtent();
    viewport()->update();
}

int TraceListBox::lineHeight() const
{
    // At least 1, since rowsPerPage() divides by it.
    if (lineHeight_ == 0)
        lineHeight_ = std::max(fontMetrics().height() + fontMetrics().leading(), 1);
    return lineHeight_;
}

int TraceListBox::indexColumnWidth() const
{
    if (indexColumnWidth_ == 0)
        indexColumnWidth_ = fontMetrics().horizontalAdvance(QLatin1String(kIndexColumnSample));
    return indexColumnWidth_;
}

int TraceListBox::threadColumnWidth() const
{
    if (!showThreadColumn_)
        return 0;
    if (threadColumnWidth_ == 0)
        threadColumnWidth_ = fontMetrics().horizontalAdvance(QLatin1String(kThreadColumnSample));
    return threadColumnWidth_;
}

void TraceListBox::changeEvent(QEvent* event)
{
    QListView::changeEvent(event);
    if (event->type() != QEvent::FontChange)
        return;
    // Every cached size belongs to the old font. They and the model's text widths have to be
    // dropped before refreshExtent(), which would otherwise add up stale numbers.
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
    // With no rows there is no item to carry the focus rectangle, so it is drawn round the whole
    // viewport.
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(viewport());
        focus.rect = viewport()->rect();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

// With ScrollPerItem and rows one line high, the scroll bar's value is the number of the first row
// shown.
int TraceListBox::topRow() const
{
    return verticalScrollBar()->value();
}

void TraceListBox::setTopRow(int row)
{
    // A pending layout is carried out first: the scroll bar clamps to its range, and an old range
    // would cut off rows just added.
    executeDelayedItemsLayout();
    verticalScrollBar()->setValue(row);
}

// A height of 105 with lines of 20 holds 5 whole rows, or 6 when the cut-off one counts; a height
// of 100 gives 5 either way.
int TraceListBox::rowsPerPage(bool partialCounts) const
{
    const int height = viewport()->height();
    const int rows = height / lineHeight();
    return partialCounts && height % lineHeight() != 0 ? rows + 1 : rows;
}

// With row 10 on top and the 105-pixel view above, rows 10 to 15 are visible, but only 10 to 14
// entirely.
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
    // The selection model lists rows in the order of its ranges, not of the list; copying and
    // printing need list order.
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

// Moves the caret along with the selection, so the next goToError() continues from this row.
void TraceListBox::selectOnly(int row)
{
    selectionModel()->setCurrentIndex(model_.index(row), QItemSelectionModel::ClearAndSelect);
}

// The search includes from itself, and a start outside the list gives -1 at once. Direction's
// integer value is the step between rows. The cast also accepts classes derived from TraceError,
// such as TraceFormatMessage.
int TraceListBox::findError(int from, Direction direction) const
{
    const int step = static_cast<int>(direction);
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
    emit changed();
}

void TraceListBox::goToError(Direction direction)
{
    // Starts one step past the caret, so an error already selected is not found again. Without a
    // caret, caretRow() is -1 and a step of 1 starts at row 0.
    const int row = findError(caretRow() + static_cast<int>(direction), direction);
    if (row < 0)
        return;
    // From row 4 on, three rows of context are kept above the error: for row 10, row 7 goes on
    // top.
    setTopRow(row < 4 ? row : row - 3);
    selectOnly(row);
    emit changed();
}

void TraceListBox::last()
{
    if (isEmpty())
        return;
    const int lastRow = model_.size() - 1;
    // The scroll bar stops at its maximum, so this shows the last full page rather than one row
    // alone.
    setTopRow(lastRow);
    selectOnly(lastRow);
    emit changed();
}

bool TraceListBox::canFirst() const
{
    // Still offered when row 0 is selected but scrolled out of view, as first() would then scroll.
    return !isEmpty() && (!selectionModel()->isRowSelected(0) || topRow() > 0);
}

bool TraceListBox::canGoToError(Direction direction) const
{
    // Without a caret row there is nothing before it.
    if (direction == Direction::Backward && caretRow() <= 0)
        return false;
    return findError(caretRow() + static_cast<int>(direction), direction) >= 0;
}

bool TraceListBox::canLast() const
{
    const int lastRow = model_.size() - 1;
    if (model_.size() < 2)
        return false;
    // With the last row entirely in view, there is something left to do only if the selection lies
    // elsewhere; with nothing selected the answer is false.
    return !isRowEntirelyVisible(lastRow) || (hasSelectedRows() && !selectionModel()->isRowSelected(lastRow));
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
    // Rows are deleted only once they are on the clipboard; with no selection or no clipboard they
    // stay.
    if (copySelection())
        deleteSelection();
}

void TraceListBox::deleteSelection()
{
    model_.deleteRows(selectedRowNumbers());
}

void TraceListBox::clearAll()
{
    model_.clearEvents();
}

void TraceListBox::selectAll()
{
    if (isEmpty())
        return;
    // Painting is held back so that the selection appears in one repaint. Select adds rows without
    // moving the caret.
    setUpdatesEnabled(false);
    selectionModel()->select(QItemSelection(model_.index(0), model_.index(model_.size() - 1)),
                             QItemSelectionModel::Select);
    setUpdatesEnabled(true);
}

bool TraceListBox::saveToFile(bool useStoredName)
{
    std::string fileName = model_.logFile().name();
    // The stored name is used without asking only when the caller wants it and an earlier save
    // left one. False stands for both a cancelled dialog and a failed save; only the failure is
    // reported.
    if ((!useStoredName || fileName.empty()) && !askFileName(useStoredName, fileName))
        return false;
    const int error = model_.save(fileName);
    if (error != 0)
        reportSaveFailure(error);
    return error == 0;
}

bool TraceListBox::askFileName(bool useStoredName, std::string& fileName)
{
    const std::string title =
        StringTable::load(useStoredName ? IDS_SAVE_TRACE_LOG : IDS_SAVE_TRACE_LOG_AS).value_or(std::string());
    std::string chosen;
    const bool accepted =
        fileNameAsker_ ? fileNameAsker_(title, chosen) : askWithFileDialog(this, title, chosen);
    if (!accepted || chosen.empty())
        return false;
    fileName = chosen;
    return true;
}

void TraceListBox::reportSaveFailure(int error)
{
    MessagePresenter::show(StringTable::load(IDS_LOG_FILE_OPEN_FAILED).value_or(std::string()),
                           MB_OK | MB_ICONSTOP);
    // The box gives the general message; the line added to the list carries the system's text for
    // this errno value.
    add(std::make_unique<TraceFormatMessage>(-1, error));
}

bool TraceListBox::setSavingToFile(bool on)
{
    // When savingToFile() already holds, the switch just goes to the model, without asking for a
    // name or writing the file anew.
    if (savingToFile()) {
        model_.setAppending(on);
        return true;
    }
    if (!on)
        return false;
    // Passing false makes the user choose a file each time. The whole list is saved before
    // appending starts, so the file holds the earlier lines too, and after a failed or cancelled
    // save appending stays off.
    const bool saved = saveToFile(false);
    model_.setAppending(saved);
    return saved;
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
    // Printing the selection is offered from two rows on, but preset only above ten: 5 selected
    // rows still start with everything chosen, 11 start with the selection.
    dialog.setOption(QAbstractPrintDialog::PrintSelection, selected >= 2);
    dialog.setPrintRange(selected > 10 ? QAbstractPrintDialog::Selection : QAbstractPrintDialog::AllPages);
}

bool TraceListBox::printTo(QPrinter& printer, bool selectionOnly)
{
    std::vector<int> rows = selectionOnly ? selectedRowNumbers() : std::vector<int>();
    if (!selectionOnly) {
        // Without a selection the row numbers 0 to size - 1 are listed, so both cases share the
        // loop below.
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
        // The pen is set for each line and restored after it, so one event's colour does not carry
        // over to the next.
        painter.save();
        painter.setPen(toQColor(event->getColor()));
        logPrinter.printLine(event->getLine());
        painter.restore();
    }
    logPrinter.endDoc();
    return true;
}
