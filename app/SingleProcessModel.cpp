#include "app/SingleProcessModel.h"

#include "app/Backend.h"
#include "app/ProcessModel.h"

#include <QAbstractEventDispatcher>
#include <QTimer>

SingleProcessModel::SingleProcessModel() : receiver_(std::make_unique<QObject>())
{
    receiver_->moveToThread(this);
}

SingleProcessModel::~SingleProcessModel()
{
    quitRequested_.store(true);
    wakeUp();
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
    if (Backend* backend = getBackendIfCreated())
        backend->stop();
    quitRequested_.store(true);
    wakeUp();
}

void SingleProcessModel::wakeUp()
{
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(this))
        dispatcher->wakeUp();
}

void SingleProcessModel::run()
{
    backend_ = getBackend();
    backend_->initialize();
    started_.store(true);
    runLoop();
    backend_->shutdown();
    ended_.store(true);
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
            if (backend_->poll() != Backend::PollOutcome::Busy)
                pacing.stop();
        }
        if (!quitRequested_.load())
            dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
    }
}
