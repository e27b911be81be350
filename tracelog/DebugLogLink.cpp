/*
 * Creates the dialog on request, connects its list to the event link and switches its visibility.
 * The weak pointer turns null when the dialog is destroyed, so the other methods test it first and
 * createWindow() can then build a new one.
 */
#include "tracelog/DebugLogLink.h"

#include "tracelog/DebugLogDialog.h"
#include "tracelog/TraceListBox.h"

DebugLogLink theDebugLog;

DebugLogDialog* DebugLogLink::createWindow(QWidget* parent, int loggerLimit)
{
    if (dialog_ != nullptr)
        return dialog_;
    auto* dialog = new DebugLogDialog(parent);
    // Set before attach(), so the limit already holds when events start to reach the list.
    dialog->list()->traceModel().setLimit(loggerLimit);
    dialog_ = dialog;
    attach(dialog->list());
    return dialog;
}

DebugLogDialog* DebugLogLink::dialog() const
{
    return dialog_;
}

void DebugLogLink::show()
{
    if (dialog_ == nullptr)
        return;
    dialog_->showNormal();
    dialog_->raise();
}

void DebugLogLink::hide()
{
    if (dialog_ != nullptr)
        dialog_->hide();
}

void DebugLogLink::toggle()
{
    if (isVisible())
        hide();
    else
        show();
}

bool DebugLogLink::isVisible() const
{
    return dialog_ != nullptr && dialog_->isVisible();
}

std::string DebugLogLink::menuText() const
{
    return isVisible() ? kHideMenuText : kShowMenuText;
}
