#include "app/CKVTApp.h"
#include "app/CMainFrame.h"
#include "app/InformationOptions.h"
#include "app/ReplayOption.h"
#include "app/TerminationSignal.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    // Answered before any window system is needed, so they work without a display.
    switch (findInformationRequest(argc, argv)) {
    case InformationRequest::Help: std::fputs(kvtHelpText().c_str(), stdout); return 0;
    case InformationRequest::Version: std::fputs(kvtVersionText().c_str(), stdout); return 0;
    case InformationRequest::None: break;
    }
    const ReplayOption replay = findReplayOption(argc, argv);
    if (!replay.error.empty()) {
        std::fprintf(stderr, "%s\n", replay.error.c_str());
        return 1;
    }
    QApplication application(argc, argv);
    // Ties the windows to the installed desktop entry (its name and icon in docks and task bars).
    QGuiApplication::setDesktopFileName("kvt");
    CKVTApp kvt;
    if (replay.recording)
        kvt.setReplayFile(*replay.recording);
    if (!kvt.initInstance())
        return kvt.exitCode();
    // SIGTERM is a polite close request, answered like the user closing the main window.
    TerminationSignal termination([&kvt] { kvt.mainFrame()->close(); });
    return QApplication::exec();
}
