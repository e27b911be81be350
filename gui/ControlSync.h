#pragma once

#include <atomic>
#include <memory>

class GuiItem;

// Hands the writes of one item's control to the GUI thread. request() queues the item unless it
// is queued already, so writes that pile up fold into the latest state the item keeps; the GUI
// thread takes all queued items in one posted call and runs each one's syncControl(). One call
// per burst instead of one per write keeps the GUI thread's queue short under heavy delivery.
//
// Threads: request() from any thread; the queued calls and the destructor run on the GUI thread
// (Shared::item is only read there). The queue of waiting items has a mutex of its own.
class ControlSync {
  public:
    explicit ControlSync(GuiItem* item);
    ~ControlSync();
    ControlSync(const ControlSync&) = delete;
    ControlSync& operator=(const ControlSync&) = delete;

    void request();
    // GUI thread: writes every waiting item's control now instead of at the next turn (before a
    // snapshot of the page is taken, for example).
    static void syncWaiting();

    struct Shared {
        std::atomic<bool> queued{false};
        GuiItem* item = nullptr; // null once the item is gone: a waiting entry does nothing
    };

  private:
    std::shared_ptr<Shared> shared_;
};
