#include "channel/KVTChannel.h"

void KVTChannel::setItemListHandler(ItemListHandler handler)
{
    itemListHandler_.store(handler);
}

void KVTChannel::clearItemListDelivered()
{
    itemListDelivered_.store(false);
}

void KVTChannel::receiveItemList(SharedItemList itemIds)
{
    pendingItemList_ = std::move(itemIds);
    const ItemListHandler handler = itemListHandler_.load();
    if (handler == nullptr || pendingItemList_ == nullptr)
        return;
    if (itemListDelivered_.exchange(true))
        return;
    handedItemList_ = pendingItemList_;
    handler(handedItemList_.get());
}
