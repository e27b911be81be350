/*
 * Carries SIGTERM and SIGINT from the handler through a pipe to a socket notifier, so that the
 * close request runs in the event loop. The write end sits in a process-wide atomic, which also
 * shows whether an instance is active. Set-up goes from pipe to notifier to handlers, and
 * tear-down resets the handlers before it closes the pipe.
 */
#include "app/TerminationSignal.h"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The pipe's write end for the signal handler; -1 while no instance exists.
std::atomic<int> signalWriteEnd{-1};

constexpr std::array kHandledSignals{SIGTERM, SIGINT};

extern "C" void onTerminationSignal(int)
{
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const int descriptor = signalWriteEnd.load();
    if (descriptor >= 0) {
        const char byte = 1;
        // The pipe does not block: when it is full the write fails, and the bytes already waiting
        // carry the request.
        [[maybe_unused]] const ssize_t written = ::write(descriptor, &byte, 1);
    }
    errno = saved;
}

void setHandler(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kHandledSignals)
        sigaction(signal, &action, nullptr);
}

} // namespace

TerminationSignal::TerminationSignal(std::function<void()> closeRequest, QObject* parent)
    : QObject(parent), closeRequest_(std::move(closeRequest))
{
    int ends[2];
    if (signalWriteEnd.load() >= 0 || ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    readEnd_ = ends[0];
    signalWriteEnd.store(ends[1]);
    notifier_ = new QSocketNotifier(readEnd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignal::drain);
    setHandler(&onTerminationSignal);
}

TerminationSignal::~TerminationSignal()
{
    if (notifier_ == nullptr)
        return;
    setHandler(SIG_DFL);
    // Taken out before the close, so a handler that loads it from now on sees -1 and writes
    // nothing.
    const int writeEnd = signalWriteEnd.exchange(-1);
    ::close(writeEnd);
    ::close(readEnd_);
}

void TerminationSignal::drain()
{
    char bytes[64];
    bool requested = false;
    // Empties the pipe, so several waiting signals give one request. The read end does not block,
    // so read() returns -1 once nothing is left.
    while (::read(readEnd_, bytes, sizeof bytes) > 0)
        requested = true;
    // A second signal during the close only repeats the request, which the close ignores
    // until the channel thread has ended.
    if (requested && closeRequest_)
        closeRequest_();
}
