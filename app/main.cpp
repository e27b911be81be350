#include "app/CKVTApp.h"
#include "app/CMainFrame.h"
#include "app/TerminationSignal.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    CKVTApp kvt;
    if (!kvt.initInstance())
        return kvt.exitCode();
    // SIGTERM is a polite close request, answered like the user closing the main window.
    TerminationSignal termination([&kvt] { kvt.mainFrame()->close(); });
    return QApplication::exec();
}
