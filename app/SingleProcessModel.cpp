/*
 * Runs a backend's whole life on one thread: get it from the factory, initialise it, poll it until
 * asked to quit, then shut it down. Other threads reach this one through atomic flags and through
 * calls queued to a receiver object that lives on it. A quit request must set its flag before it
 * wakes the dispatcher, or the loop could look too early and sleep again.
 */
#include "app/SingleProcessModel.h"

#include "app/Backend.h"
#include "platform/MessagePresenter.h"
#include "platform/ProcessEnd.h"

#include <QAbstractEventDispatcher>
#include <QTimer>

SingleProcessModel::SingleProcessModel(BackendFactory backendFactory)
    : backendFactory_(std::move(backendFactory)), receiver_(std::make_unique<QObject>())
{
    // The QThread object itself stays with the thread that created it, so queued work needs this
    // separate object to run on the channel thread.
    receiver_->moveToThread(this);
}

SingleProcessModel::~SingleProcessModel()
{
    quitRequested_.store(true);
    wakeUp();
    // run() uses the channel and the other members, so they must not be destroyed before it has
    // returned.
    wait();
}

void SingleProcessModel::Sink::setItemList(SharedItemList itemIds)
{
    if (model_.ended_.load())
        return;
    model_.channel_.clearItemListDelivered();
    QMetaObject::invokeMethod(
        model_.receiver_.get(),
        [this, itemIds = std::move(itemIds)] { model_.channel_.receiveItemList(itemIds); },
        Qt::QueuedConnection);
}

void SingleProcessModel::stop()
{
    if (Backend* backend = backend_.load())
        backend->stop();
    quitRequested_.store(true);
    wakeUp();
}

void SingleProcessModel::wakeUp()
{
    // There is no dispatcher before the thread starts; the flag is then enough, as runLoop() tests
    // it before its first wait.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(this))
        dispatcher->wakeUp();
}

void SingleProcessModel::run()
{
    Backend& backend = backendFactory_();
    backend_.store(&backend);
    backend.initialize(channel_);
    endOnFatalOutcome();
    started_.store(true);
    runLoop();
    backend.shutdown();
    ended_.store(true);
}

void SingleProcessModel::endOnFatalOutcome()
{
    const std::optional<FatalOutcome>& fatal = backend_.load()->fatalOutcome();
    if (!fatal)
        return;
    // Passed as a value for "%s" so that a percent sign in the message is not read as a format.
    channel_.messageBox("%s", 0, MB_OK, fatal->message.c_str());
    endProcess(fatal->exitCode);
}

void SingleProcessModel::runLoop()
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QTimer pacing;
    pacing.setSingleShot(true);
    pacing.setTimerType(Qt::PreciseTimer);
    while (!quitRequested_.load()) {
        dispatcher->processEvents(QEventLoop::AllEvents);
        if (quitRequested_.load())
            break;
        // The period is counted from the start of a poll, so a poll that takes its own time
        // (a backend that waits its poll interval) is followed by the next one at once.
        if (!pacing.isActive()) {
            pacing.start(kPollPeriodMs);
            const Backend::PollOutcome outcome = backend_.load()->poll();
            endOnFatalOutcome();
            // After a busy poll of 4 ms the timer stays active and wakes the wait below about 6 ms
            // later. After any other outcome it is stopped, so the next event leads straight to a
            // poll.
            if (outcome != Backend::PollOutcome::Busy)
                pacing.stop();
        }
        if (!quitRequested_.load())
            dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
    }
}
