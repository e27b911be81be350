/*
 * Runs work directly or through Qt's event queue, depending on whether an application object
 * exists and which thread is calling.
 */
#include "platform/qt/GuiThread.h"

#include <QCoreApplication>
#include <QThread>

bool GuiThread::isCurrent()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application == nullptr || QThread::currentThread() == application->thread();
}

void GuiThread::post(std::function<void()> work)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        work();
        return;
    }
    QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
}

void GuiThread::runAndWait(const std::function<void()>& work)
{
    // A blocking queued call to the caller's own thread would deadlock. Without an application
    // this branch is taken too, so instance() below is not null.
    if (isCurrent()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), work, Qt::BlockingQueuedConnection);
}
