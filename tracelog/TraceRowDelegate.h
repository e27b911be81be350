#pragma once

#include <QAbstractItemDelegate>

class TraceListBox;

// Draws one row of a trace list: the index right-aligned in its column, a separator line
// 3 pixels left of the column's end, the thread column when shown, then the row text, in the
// event's colour (or the selection colours), with the focus rectangle on the current row.
//
// Threads: GUI thread only.
class TraceRowDelegate : public QAbstractItemDelegate {
    Q_OBJECT

  public:
    explicit TraceRowDelegate(TraceListBox* list);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    struct RowColours {
        QColor background;
        QColor text;
    };

    RowColours coloursFor(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    QRect fillRect(const QStyleOptionViewItem& option) const;

    TraceListBox* list_;
};
