#pragma once

#include "gui/ItemObserver.h"

#include <array>
#include <atomic>

// Passes every delivery and colour change on to each observer added, so that a session
// recording and the charts can watch the same deliveries.
//
// Threads: add() and remove() from any thread (normally the GUI thread); the notifications on
// the delivering thread. The slots are atomic, so a delivery never waits for a change of the
// list; an observer removed while a delivery runs may still see that one delivery, so an
// observer must outlive the thread that delivers.
class ItemObserverList : public ItemObserver {
  public:
    static constexpr int kCapacity = 8;

    // False when the observer is already in the list or the list is full.
    bool add(ItemObserver* observer);
    void remove(ItemObserver* observer);
    bool contains(const ItemObserver* observer) const;
    bool empty() const;

    void valueDelivered(const std::string& itemId, int index, const std::string& text) override;
    void colourChanged(const std::string& itemId, int index, bool background, COLORREF colour,
                       ColourSource source) override;
    void updateEnded() override;

  private:
    std::array<std::atomic<ItemObserver*>, kCapacity> slots_{};
};
