/*
 * Fans each notification out to a fixed array of atomic observer slots, without a lock. add claims
 * a free slot and remove empties it again; the notifications walk the whole array in slot order,
 * because a removal can leave a gap before slots still in use.
 */
#include "gui/ItemObserverList.h"

bool ItemObserverList::add(ItemObserver* observer)
{
    if (observer == nullptr || contains(observer))
        return false;
    for (auto& slot : slots_) {
        // Reset for each slot, since a failed exchange overwrites expected with the pointer found
        // there.
        ItemObserver* expected = nullptr;
        if (slot.compare_exchange_strong(expected, observer, std::memory_order_acq_rel))
            return true;
    }
    // All 8 slots were taken.
    return false;
}

void ItemObserverList::remove(ItemObserver* observer)
{
    for (auto& slot : slots_) {
        ItemObserver* expected = observer;
        // Clears the slot only if it still holds this observer; one that is not listed changes
        // nothing.
        slot.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    }
}

bool ItemObserverList::contains(const ItemObserver* observer) const
{
    for (const auto& slot : slots_) {
        if (slot.load(std::memory_order_acquire) == observer)
            return true;
    }
    return false;
}

bool ItemObserverList::empty() const
{
    for (const auto& slot : slots_) {
        if (slot.load(std::memory_order_acquire) != nullptr)
            return false;
    }
    return true;
}

void ItemObserverList::valueDelivered(const std::string& itemId, int index, const std::string& text)
{
    for (auto& slot : slots_) {
        // The slot is loaded once into a local, so the null test and the call use the same pointer
        // even if remove empties the slot in between.
        if (ItemObserver* observer = slot.load(std::memory_order_acquire))
            observer->valueDelivered(itemId, index, text);
    }
}

void ItemObserverList::colourChanged(const std::string& itemId, int index, bool background, COLORREF colour,
                                     ColourSource source)
{
    for (auto& slot : slots_) {
        if (ItemObserver* observer = slot.load(std::memory_order_acquire))
            observer->colourChanged(itemId, index, background, colour, source);
    }
}

void ItemObserverList::updateEnded()
{
    for (auto& slot : slots_) {
        if (ItemObserver* observer = slot.load(std::memory_order_acquire))
            observer->updateEnded();
    }
}
