#include "gui/ControlSync.h"

#include "gui/GuiItem.h"
#include "platform/qt/GuiThread.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace {

// The items waiting for the GUI thread, process-wide, and whether a call to take them is posted.
// Threads: add() from any thread; the rest runs on the GUI thread.
class WaitingItems {
  public:
    void add(std::shared_ptr<ControlSync::Shared> shared)
    {
        {
            std::lock_guard lock(mutex_);
            waiting_.push_back(std::move(shared));
            if (takePosted_)
                return;
            takePosted_ = true;
        }
        GuiThread::post([this] { scheduleSync(); });
    }

    // Every waiting item now.
    void syncAll() { syncSome(SIZE_MAX); }

  private:
    using Clock = std::chrono::steady_clock;
    // Controls are written at most this often: a screen shows no more, and the GUI thread keeps
    // time for input and painting however fast values arrive.
    static constexpr std::chrono::milliseconds SYNC_INTERVAL{16};
    // Items written per turn of the GUI thread's event loop: the rest wait for the next turn,
    // so painting, timers and input get their share however many items change at once.
    static constexpr std::size_t ITEMS_PER_TURN = 256;
    static constexpr std::chrono::milliseconds NEXT_TURN{1};

    void scheduleSync()
    {
        const Clock::duration sinceLast = Clock::now() - lastSync_;
        if (QCoreApplication::instance() == nullptr) {
            syncAll();
            return;
        }
        if (sinceLast >= SYNC_INTERVAL) {
            syncTurn();
            return;
        }
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(SYNC_INTERVAL - sinceLast);
        QTimer::singleShot(wait, QCoreApplication::instance(), [this] { syncTurn(); });
    }

    void syncTurn()
    {
        if (syncSome(ITEMS_PER_TURN))
            QTimer::singleShot(NEXT_TURN, QCoreApplication::instance(), [this] { syncTurn(); });
    }

    // Writes the controls of up to `count` waiting items, oldest first; true when more wait
    // (a further call is then due: no request posts one meanwhile).
    bool syncSome(std::size_t count)
    {
        std::vector<std::shared_ptr<ControlSync::Shared>> batch;
        bool more = false;
        {
            std::lock_guard lock(mutex_);
            const std::size_t taken = std::min(count, waiting_.size());
            batch.assign(std::make_move_iterator(waiting_.begin()),
                         std::make_move_iterator(waiting_.begin() + static_cast<std::ptrdiff_t>(taken)));
            waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(taken));
            more = !waiting_.empty();
            takePosted_ = more;
        }
        lastSync_ = Clock::now();
        for (const auto& shared : batch) {
            // Cleared before the item reads its state, so a write made meanwhile queues it again.
            shared->queued.store(false);
            if (shared->item != nullptr)
                shared->item->syncControl();
        }
        return more;
    }

    std::mutex mutex_; // guards waiting_ and takePosted_
    std::deque<std::shared_ptr<ControlSync::Shared>> waiting_;
    bool takePosted_ = false;
    Clock::time_point lastSync_; // GUI thread only
};

WaitingItems& waitingItems()
{
    // Never destroyed: a posted call may still refer to it while the program ends.
    static auto* items = new WaitingItems;
    return *items;
}

} // namespace

ControlSync::ControlSync(GuiItem* item) : shared_(std::make_shared<Shared>())
{
    shared_->item = item;
}

ControlSync::~ControlSync()
{
    shared_->item = nullptr;
}

void ControlSync::syncWaiting()
{
    waitingItems().syncAll();
}

void ControlSync::request()
{
    if (!shared_->queued.exchange(true))
        waitingItems().add(shared_);
}
