/*
 * Paints and measures the rows of a TraceListBox, asking the list for events, column widths, line
 * height and extent instead of keeping any of them. Painting goes from back to front: background,
 * column texts, separator line, then the focus frame. The same fill rectangle serves background
 * and frame, so both span the viewport.
 */
#include "tracelog/TraceRowDelegate.h"

#include "tracelog/RowColour.h"
#include "tracelog/TraceEvent.h"
#include "tracelog/TraceListBox.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>

// The list is also the QObject parent, so it deletes the delegate.
TraceRowDelegate::TraceRowDelegate(TraceListBox* list) : QAbstractItemDelegate(list), list_(list) {}

void TraceRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    const TraceEvent* event = list_->eventAt(index.row());
    if (event == nullptr)
        return;
    const RowColours colours = coloursFor(option, index);
    const QRect row = option.rect;
    // Paired with restore() below, so the pens set here do not carry over to the next row.
    painter->save();
    painter->fillRect(fillRect(option), colours.background);

    const int indexWidth = list_->indexColumnWidth();
    const int threadWidth = list_->threadColumnWidth();
    const int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    painter->setPen(colours.text);
    painter->drawText(QRect(row.left(), row.top(), indexWidth, row.height()), flags | Qt::AlignRight,
                      QString::fromStdString(event->getIndexText()));
    if (list_->showThreadColumn())
        painter->drawText(QRect(row.left() + indexWidth, row.top(), threadWidth, row.height()),
                          flags | Qt::AlignLeft, QString::fromStdString(event->getThreadText()));
    const int textLeft = row.left() + indexWidth + threadWidth;
    // QRect::right() is the last pixel inside, hence the + 1. For a row from 0 to 299 with columns
    // of 40 and 60, the text starts at 100 and is 200 wide; columns wider than the row leave a
    // width of 1.
    painter->drawText(QRect(textLeft, row.top(), std::max(row.right() - textLeft, 0) + 1, row.height()),
                      flags | Qt::AlignLeft, QString::fromStdString(event->getText()));

    painter->setPen(option.palette.color(QPalette::WindowText));
    const int separator = row.left() + indexWidth - 3;
    painter->drawLine(separator, row.top(), separator, row.bottom());

    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        // Copies just the QStyleOption base, such as state and palette; the rectangle is then
        // widened to match the background.
        focus.QStyleOption::operator=(option);
        focus.rect = fillRect(option);
        focus.backgroundColor = colours.background;
        list_->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, list_);
    }
    painter->restore();
}

QSize TraceRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const TraceEvent* event = list_->eventAt(index.row());
    // A missing event, or one reporting no lines, still takes one line of height.
    const int lines = event != nullptr ? std::max(event->getLineCount(), 1) : 1;
    return QSize(list_->maxExtent(), list_->lineHeight() * lines);
}

TraceRowDelegate::RowColours TraceRowDelegate::coloursFor(const QStyleOptionViewItem& option,
                                                          const QModelIndex& index) const
{
    const QPalette& palette = option.palette;
    // Selection hides the event's own colour; a list without focus uses the button colours instead
    // of the highlight.
    if (option.state & QStyle::State_Selected) {
        if (list_->hasFocus())
            return {palette.color(QPalette::Highlight), palette.color(QPalette::HighlightedText)};
        return {palette.color(QPalette::Button), palette.color(QPalette::ButtonText)};
    }
    // Relies on paint() having returned already for a row without an event.
    return {palette.color(QPalette::Base), toQColor(list_->eventAt(index.row())->getColor())};
}

// The row's background reaches the right edge of the viewport even when the widest row is
// narrower, so that a selected row is marked across the whole list.
QRect TraceRowDelegate::fillRect(const QStyleOptionViewItem& option) const
{
    QRect rect = option.rect;
    rect.setRight(std::max(rect.right(), list_->viewport()->width() - 1));
    return rect;
}
