// KVT recording a short, fixed session through its real recorder: the "RecordFile" setting of
// the KVT.ini in the working directory starts the recording, this program sends values, backend
// colours and a backend message through the channel as a backend would, and then closes the
// main window, which ends the recording with everything committed. Tests replay what it
// recorded and compare with what it showed.

#include "EchoingOkPresenter.h"
#include "app/CKVTApp.h"
#include "app/CMainFrame.h"
#include "app/ProcessModel.h"
#include "channel/KVTChannel.h"

#include <QApplication>
#include <QTimer>

#include <functional>
#include <vector>

namespace {

// One step every 40 ms; RxLev crosses its threshold (below -100) and back.
std::vector<std::function<void(KVTChannel&)>> script()
{
    return {
        [](KVTChannel& c) {
            c.setText("ARFCN", "10", -1);
            c.setText("RxLev", "-90", -1);
            c.setText("LAC", "100", -1);
        },
        [](KVTChannel& c) {
            c.setTextColor("LAC", -1, "0,128,0");
            c.setBackgroundColor("ARFCN", -1, "255,255,0");
        },
        [](KVTChannel& c) {
            c.setText("ARFCN", "11", -1);
            c.setText("RxLev", "-105", -1);
        },
        [](KVTChannel& c) {
            c.setText("ARFCN", "11", -1);
            c.traceLog("backend says %s", "hello");
        },
        [](KVTChannel& c) {
            c.setText("RxLev", "-95", -1);
            c.setText("LAC", "101", -1);
            c.setTextColor("ARFCN", -1, "0,0,255");
        },
        [](KVTChannel& c) { c.setText("ARFCN", "12", -1); },
    };
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    EchoingOkPresenter presenter;
    MessagePresenter::install(&presenter);
    CKVTApp kvt;
    if (!kvt.initInstance())
        return kvt.exitCode();
    const auto steps = script();
    for (std::size_t step = 0; step < steps.size(); ++step)
        QTimer::singleShot(static_cast<int>(100 + 40 * step), [&steps, step] { steps[step](*getChannel()); });
    QTimer::singleShot(static_cast<int>(100 + 40 * steps.size() + 300), [&kvt] { kvt.mainFrame()->close(); });
    return QApplication::exec();
}
