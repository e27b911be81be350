#pragma once

#include <functional>

// Hands work to the GUI thread. Widgets are touched only there.
//
// post() queues the work and returns at once; work posted from one thread runs in the order
// it was posted. runAndWait() runs the work on the GUI thread and returns when it is done
// (directly when called on the GUI thread); it is for work that needs an answer, such as a
// message box, and must never be called while the GUI thread waits for the caller.
// Without a QCoreApplication both run the work directly on the calling thread.
class GuiThread {
  public:
    static bool isCurrent();
    static void post(std::function<void()> work);
    static void runAndWait(const std::function<void()>& work);
};
