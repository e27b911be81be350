// logharness: the History window and the Debug Log in a bare main window, fed by a timer and
// by bursts from another thread, with every log command in the menus. For looking at the log
// and driving it by hand before the application shell exists.
//
//   logharness [--limit N] [--interval MS] [--quit-after MS]

#include "platform/MessagePresenter.h"
#include "platform/QtMessagePresenter.h"
#include "tracelog/CLogWindowView.h"
#include "tracelog/DebugLogLink.h"
#include "tracelog/HistoryLogLink.h"
#include "tracelog/KVTLogFrame.h"
#include "tracelog/TraceComment.h"
#include "tracelog/TraceError.h"
#include "tracelog/TraceHistory.h"
#include "tracelog/TraceListBox.h"
#include "tracelog/TraceNote.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QShortcut>
#include <QTimer>

#include <array>
#include <string>
#include <thread>

namespace {

struct HarnessOptions {
    int limit = 500;
    int intervalMs = 400;
    int quitAfterMs = 0;
};

// Reads the arguments that application holds, so the QApplication must exist first. toInt()
// returns 0 for text that is not a number: "--interval abc" gives intervalMs 0, with which the
// timer fires as often as the event loop allows.
HarnessOptions parseOptions(const QApplication& application)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"limit", "LoggerLimit of the History window.", "N", "500"});
    parser.addOption({"interval", "Milliseconds between generated events.", "MS", "400"});
    parser.addOption({"quit-after", "Quit after this many milliseconds (0: never).", "MS", "0"});
    // Does not return on --help or an unknown option: process() prints its text and ends the
    // program.
    parser.process(application);
    // The braces fill the fields by position, so this order must follow the declaration order of
    // HarnessOptions.
    return {parser.value("limit").toInt(), parser.value("interval").toInt(), parser.value("quit-after").toInt()};
}

// One generated event per tick, cycling through what the monitor logs in a run.
TraceEvent* generatedEvent(int tick)
{
    // For a tick from 0 up the level lies between -60 and -109: tick 8 gives 56 % 50 = 6, so -66.
    const int level = -60 - (tick * 7) % 50;
    switch (tick % 6) {
    case 0:
        return new TraceHistory("RxLev_Trans", std::to_string(level) + " dBm");
    case 1:
        return new TraceHistory("NeighbourRxLev[" + std::to_string(tick % 6) + "]", std::to_string(level + 3));
    case 2: {
        auto* hit = new TraceNote(-1, "Item RxLev_Trans enter trigger range value=" + std::to_string(level) + " dBm");
        hit->setOverrideColor(RGB(255, 0, 0));
        return hit;
    }
    case 3:
        return new TraceComment("Backend poll " + std::to_string(tick));
    case 4:
        // Ticks 4, 10, 16 and so on come here, so the remainder by 4 alternates: 4 and 16 give an
        // error, 10 a note. The cast gives both branches of the conditional one type.
        return tick % 4 == 0 ? static_cast<TraceEvent*>(new TraceError(-1, 0, "AT%EM answer timed out"))
                             : new TraceNote(-1, "Cell reselection to ARFCN " + std::to_string(60 + tick % 40));
    default:
        return new TraceHistory("TimingAdvance", std::to_string(tick % 64));
    }
}

void addLogMenus(QMainWindow& window, CLogWindowView& view)
{
    QMenu* file = window.menuBar()->addMenu("&File");
    // QMenu::addAction() does not take ownership of an existing action, so the menu only shows
    // what the view hands out.
    for (LogCommand command : {LogCommand::Save, LogCommand::SaveAs, LogCommand::Print})
        file->addAction(view.action(command));
    file->addSeparator();
    file->addAction("E&xit", &window, &QMainWindow::close);

    QMenu* edit = window.menuBar()->addMenu("&Edit");
    for (LogCommand command : {LogCommand::Copy, LogCommand::Cut, LogCommand::Clear, LogCommand::ClearAll,
                               LogCommand::SelectAll})
        edit->addAction(view.action(command));

    QMenu* menu = window.menuBar()->addMenu("&View");
    QAction* logger = menu->addAction(QString::fromLatin1(theDebugLog.menuText().c_str()));
    QObject::connect(logger, &QAction::triggered, [] { theDebugLog.toggle(); });
    // The shortcut below can toggle the log while the menu is closed, so the text is read again
    // each time the menu is about to open.
    QObject::connect(menu, &QMenu::aboutToShow,
                     [logger] { logger->setText(QString::fromStdString(theDebugLog.menuText())); });
    auto* shortcut = new QShortcut(QKeySequence("Ctrl+L"), &window);
    QObject::connect(shortcut, &QShortcut::activated, [] { theDebugLog.toggle(); });
}

void addEventMenu(QMainWindow& window, QTimer& timer)
{
    QMenu* events = window.menuBar()->addMenu("E&vents");
    QAction* running = events->addAction("&Generate events");
    running->setCheckable(true);
    // Checked before toggled is connected, so this first change of state does not reach the timer,
    // which main() has already started.
    running->setChecked(true);
    // start() without an argument reuses the interval set last, so switching back on keeps the
    // --interval value. The timer is held by reference and must outlive the use of this menu.
    QObject::connect(running, &QAction::toggled, [&timer](bool on) { on ? timer.start() : timer.stop(); });
    events->addAction("Add an &error", [] { theHistoryLog.add(new TraceError(-1, 0, "Threshold expression error")); });
    events->addAction("&Burst of 10000 from another thread", [] {
        // Detached, so the menu handler returns at once and the GUI thread keeps running while
        // add() is called from the other thread.
        std::thread([] {
            for (int i = 0; i < 10000; ++i)
                theHistoryLog.add(new TraceComment("burst event " + std::to_string(i)));
        }).detach();
    });
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName("KVT");
    const HarnessOptions options = parseOptions(application);
    QtMessagePresenter presenter;
    // The presenter is a local of main(), so the installed pointer is taken out again before
    // main() returns.
    MessagePresenter::install(&presenter);

    QMainWindow window;
    window.setWindowTitle("KVT log harness");
    auto* area = new QMdiArea;
    window.setCentralWidget(area);
    theDebugLog.createWindow(&window, options.limit);
    // Comes before addLogMenus(), which dereferences theHistoryLog.view().
    KVTLogFrame* history = theHistoryLog.openWindow(area, options.limit);
    history->showMaximized();
    theDebugLog.add(new TraceComment("Debug Log created"));

    QTimer timer;
    int tick = 0;
    QObject::connect(&timer, &QTimer::timeout, [&tick] {
        theHistoryLog.add(generatedEvent(tick));
        if (tick % 5 == 0)
            theDebugLog.add(new TraceNote(-1, "poll " + std::to_string(tick)));
        ++tick;
    });
    timer.start(options.intervalMs);

    addLogMenus(window, *theHistoryLog.view());
    addEventMenu(window, timer);
    window.resize(900, 520);
    window.show();
    if (options.quitAfterMs > 0)
        QTimer::singleShot(options.quitAfterMs, &application, &QApplication::quit);
    const int result = QApplication::exec();
    MessagePresenter::install(nullptr);
    return result;
}
