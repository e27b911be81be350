// KVT as built from its libraries, with every message box answered OK and echoed on standard
// error, so that a test can start it as a child process, read its boxes and see its exit code.
// Under the offscreen platform nothing outside the process could answer a real box.

#include "EchoingOkPresenter.h"
#include "app/CKVTApp.h"
#include "app/CMainFrame.h"
#include "app/TerminationSignal.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    EchoingOkPresenter presenter;
    MessagePresenter::install(&presenter);
    CKVTApp kvt;
    if (!kvt.initInstance())
        return kvt.exitCode();
    TerminationSignal termination([&kvt] { kvt.mainFrame()->close(); });
    return QApplication::exec();
}
