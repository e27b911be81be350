#pragma once

#include <QAbstractListModel>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TraceEvent;

// The rows of a trace list: one owned event each, with the measured width of its row text
// (kept so that the widest row can be found again without measuring every row) and a mark
// for the deletion notice that the limit keeps at a fixed place.
//
// The display role gives the text a row shows (index, thread column when shown, row text),
// which is what accessibility tools read.
//
// Threads: GUI thread only.
class TraceListModel : public QAbstractListModel {
    Q_OBJECT

public:
    struct Row {
        std::unique_ptr<TraceEvent> event;
        mutable int textWidth = -1; // measured on first need: most rows of a burst never are
        bool isNotice = false;
    };
    using Measure = std::function<int(const TraceEvent&)>;

    explicit TraceListModel(QObject* parent = nullptr);
    ~TraceListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    int size() const { return static_cast<int>(rows_.size()); }
    TraceEvent* eventAt(int row) const;
    bool isNoticeAt(int row) const;
    std::string shownText(int row) const;
    // The widest row text, 0 for an empty list; rows not measured yet are measured now.
    int maxTextWidth(const Measure& measure) const;

    void insertEvents(int position, std::vector<Row> rows);
    // Deletes the events of rows first .. first + count - 1.
    void removeEvents(int first, int count);
    void replaceEvent(int row, Row replacement);
    // Forgets every measured width, for a new font.
    void forgetTextWidths();
    void clearEvents();
    void setShowThreadColumn(bool show);

private:
    std::deque<Row> rows_;
    bool showThreadColumn_ = true;
};
