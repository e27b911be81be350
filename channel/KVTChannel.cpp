#include "channel/KVTChannel.h"

void KVTChannel::setItemListHandler(ItemListHandler handler)
{
    itemListHandler_.store(handler);
}

void KVTChannel::clearItemListDelivered()
{
    itemListDelivered_.store(false);
}

void KVTChannel::receiveItemList(const ItemList* itemIds)
{
    pendingItemList_ = itemIds;
    const ItemListHandler handler = itemListHandler_.load();
    if (handler == nullptr || pendingItemList_ == nullptr)
        return;
    if (itemListDelivered_.exchange(true))
        return;
    handler(pendingItemList_);
}
