#pragma once

#include "channel/KVTChannel.h"

// Where start-up hands the list of item identifiers. The list is shared, and immutable once
// handed over, so the channel thread may keep it for as long as it needs.
class ItemListSink {
  public:
    virtual ~ItemListSink() = default;
    virtual void setItemList(SharedItemList itemIds) = 0;
};
