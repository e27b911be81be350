/*
 * Hands a received item list to the registered handler once, until clearItemListDelivered() allows
 * the next.
 */
#include "channel/KVTChannel.h"

void KVTChannel::setItemListHandler(ItemListHandler handler)
{
    std::lock_guard lock(handlerLock_);
    itemListHandler_ = std::move(handler);
}

void KVTChannel::clearItemListDelivered()
{
    itemListDelivered_.store(false);
}

void KVTChannel::receiveItemList(SharedItemList itemIds)
{
    pendingItemList_ = std::move(itemIds);
    ItemListHandler handler;
    {
        std::lock_guard lock(handlerLock_);
        handler = itemListHandler_;
    }
    // Returns before the flag is set, so a list that found no handler does not use up the one
    // delivery.
    if (!handler || pendingItemList_ == nullptr)
        return;
    if (itemListDelivered_.exchange(true))
        return;
    handedItemList_ = pendingItemList_;
    handler(handedItemList_.get());
}
