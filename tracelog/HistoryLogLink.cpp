/*
 * Opens the History window once and connects its list to the event link, which holds events back
 * from construction until then.
 */
#include "tracelog/HistoryLogLink.h"

#include "res/StringTable.h"
#include "tracelog/CLogWindowView.h"
#include "tracelog/KVTLogFrame.h"
#include "tracelog/TraceComment.h"
#include "tracelog/TraceListBox.h"

#include <QMdiArea>

#include <memory>

HistoryLogLink theHistoryLog;

HistoryLogLink::HistoryLogLink()
{
    keepEventsUntilOpened();
}

KVTLogFrame* HistoryLogLink::openWindow(QMdiArea* area, int loggerLimit)
{
    if (frame_ != nullptr)
        return frame_;
    // A title missing from the string table leaves the window with an empty title.
    const QString title =
        QString::fromStdString(StringTable::load(IDS_HISTORY_TITLE).value_or(std::string()));
    auto* view = new CLogWindowView;
    auto* frame = new KVTLogFrame;
    // The frame takes ownership of the view, and the area then takes the frame.
    frame->setWidget(view);
    frame->setWindowTitle(title);
    area->addSubWindow(frame);

    TraceListBox* list = view->list();
    list->setAccessibleName(title);
    list->setShowThreadColumn(false);
    list->traceModel().setLimit(loggerLimit);
    frame_ = frame;
    view_ = view;
    frame->show();
    // Comes after the list is set up, so the waiting events, which follow this comment, meet the
    // row limit and column choice.
    attachAfter(list, std::make_unique<TraceComment>("Start Logger"));
    view->updateButtons();
    return frame;
}

KVTLogFrame* HistoryLogLink::frame() const
{
    return frame_;
}

CLogWindowView* HistoryLogLink::view() const
{
    return view_;
}
