/*
 * Finds out what a child window holds by casting its inner widget to three view types in turn, and
 * hands the print request to the one that matches. The same casts decide whether printing is
 * possible, so a null window or any other kind of widget gives false there and makes print() do
 * nothing.
 */
#include "app/PrintRouter.h"

#include "charts/ChartWindow.h"
#include "gui/CKVTView.h"
#include "tracelog/CLogWindowView.h"

#include <QAction>
#include <QMdiSubWindow>
#include <QPageSetupDialog>
#include <QPrinter>

namespace {

CKVTView* pageViewOf(const QMdiSubWindow* window)
{
    // The test for null is needed before window->widget(); qobject_cast takes null itself, so a
    // subwindow without a widget gives null too.
    return window != nullptr ? qobject_cast<CKVTView*>(window->widget()) : nullptr;
}

CLogWindowView* logViewOf(const QMdiSubWindow* window)
{
    return window != nullptr ? qobject_cast<CLogWindowView*>(window->widget()) : nullptr;
}

ChartWindow* chartOf(const QMdiSubWindow* window)
{
    return window != nullptr ? qobject_cast<ChartWindow*>(window->widget()) : nullptr;
}

} // namespace

bool PrintRouter::canPrint(const QMdiSubWindow* window)
{
    return pageViewOf(window) != nullptr || logViewOf(window) != nullptr || chartOf(window) != nullptr;
}

void PrintRouter::print(QMdiSubWindow* window)
{
    if (CKVTView* page = pageViewOf(window)) {
        page->filePrint();
        return;
    }
    if (CLogWindowView* log = logViewOf(window)) {
        log->action(LogCommand::Print)->trigger();
        return;
    }
    if (ChartWindow* chart = chartOf(window))
        chart->filePrint();
}

void PrintRouter::printSetup(QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    QPageSetupDialog dialog(&printer, parent);
    dialog.exec();
}
