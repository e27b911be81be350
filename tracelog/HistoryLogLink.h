#pragma once

#include "tracelog/TraceListLink.h"

#include <QPointer>

class CLogWindowView;
class KVTLogFrame;
class QMdiArea;

// The way into the History window. Events sent before the window is opened (the messages
// about malformed thresholds while the GUI definition loads, for one) wait for it and are
// shown right after "Start Logger", in order. Once the window is gone every event sent to
// it is deleted and answered with -1.
//
// Threads: add() (from TraceListLink) from any thread; openWindow(), frame() and view() on
// the GUI thread only.
class HistoryLogLink : public TraceListLink {
  public:
    HistoryLogLink();

    // Opens the History window in the MDI area, titled "History", with the thread column
    // hidden and the list limited to loggerLimit rows (a negative limit switches the limit
    // off), and logs "Start Logger". A window that is open already is returned as it is.
    KVTLogFrame* openWindow(QMdiArea* area, int loggerLimit);

    KVTLogFrame* frame() const;
    CLogWindowView* view() const;

  private:
    QPointer<KVTLogFrame> frame_;
    QPointer<CLogWindowView> view_;
};

extern HistoryLogLink theHistoryLog;
