#pragma once

// Qt is on the include path exactly when the test program links it.
#if __has_include(<QCoreApplication>)
#include <QCoreApplication>
#include <QThread>
#define KVT_TEST_SUPPORT_HAS_QT 1
#endif

#include <chrono>
#include <thread>

namespace eventually_detail {

// The pause between two looks at a condition. On the thread of a QCoreApplication it first
// runs the events that are due (posted work, timers, repaints), as the condition often waits
// for them; elsewhere it only sleeps.
inline void pauseBetweenLooks()
{
#ifdef KVT_TEST_SUPPORT_HAS_QT
    const QCoreApplication* application = QCoreApplication::instance();
    if (application != nullptr && QThread::currentThread() == application->thread()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return;
    }
#endif
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace eventually_detail

// Looks at `condition` until it holds (true) or `bound` has passed (false). The one way the
// tests wait for something to happen: a test states what it waits for and the most it waits,
// and goes on as soon as it holds. Any thread; on the GUI thread the events run meanwhile.
template <typename Condition>
bool eventually(Condition&& condition, std::chrono::milliseconds bound = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        eventually_detail::pauseBetweenLooks();
    }
    return true;
}
