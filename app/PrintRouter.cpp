#include "app/PrintRouter.h"

#include "gui/CKVTView.h"
#include "tracelog/CLogWindowView.h"

#include <QAction>
#include <QMdiSubWindow>
#include <QPageSetupDialog>
#include <QPrinter>

namespace {

CKVTView* pageViewOf(const QMdiSubWindow* window)
{
    return window != nullptr ? qobject_cast<CKVTView*>(window->widget()) : nullptr;
}

CLogWindowView* logViewOf(const QMdiSubWindow* window)
{
    return window != nullptr ? qobject_cast<CLogWindowView*>(window->widget()) : nullptr;
}

} // namespace

bool PrintRouter::canPrint(const QMdiSubWindow* window)
{
    return pageViewOf(window) != nullptr || logViewOf(window) != nullptr;
}

void PrintRouter::print(QMdiSubWindow* window)
{
    if (CKVTView* page = pageViewOf(window)) {
        page->filePrint();
        return;
    }
    if (CLogWindowView* log = logViewOf(window))
        log->action(LogCommand::Print)->trigger();
}

void PrintRouter::printSetup(QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    QPageSetupDialog dialog(&printer, parent);
    dialog.exec();
}
