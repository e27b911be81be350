#pragma once

#include <QDialog>

class CLogWindowView;
class TraceListBox;

// The modeless "Debug Log" dialog: the log panel (with the thread column shown) above OK and
// Cancel. OK, Cancel, Ctrl+L and closing all hide it; it keeps its lines while hidden.
class DebugLogDialog : public QDialog {
    Q_OBJECT

  public:
    explicit DebugLogDialog(QWidget* parent = nullptr);

    CLogWindowView* view() const { return view_; }
    TraceListBox* list() const;

  private:
    CLogWindowView* view_;
};
