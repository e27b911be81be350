#pragma once

#include "channel/KVTChannel.h"

// Where start-up hands the list of item identifiers; the list must outlive the channel thread.
class ItemListSink {
public:
    virtual ~ItemListSink() = default;
    virtual void setItemList(const ItemList* itemIds) = 0;
};
