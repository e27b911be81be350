#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a polite close request on the GUI thread, the way a desktop
// session asks a program to end: the handler only writes a byte to a pipe (all a signal
// handler may safely do), and a notifier on the other end runs the close request, so the
// main frame's two-phase close stops the channel thread before the program ends.
//
// One instance per process (the signal handler needs the pipe's write end as process state).
// Threads: construct, destroy and receive requests on the GUI thread; the signals may arrive on
// any thread.
class TerminationSignal : public QObject {
  public:
    explicit TerminationSignal(std::function<void()> closeRequest, QObject* parent = nullptr);
    ~TerminationSignal() override;
    TerminationSignal(const TerminationSignal&) = delete;
    TerminationSignal& operator=(const TerminationSignal&) = delete;

    // False when the pipe or the handlers could not be set up; the signals then keep their
    // default effect.
    bool isInstalled() const { return notifier_ != nullptr; }

  private:
    void drain();

    std::function<void()> closeRequest_;
    int readEnd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};
