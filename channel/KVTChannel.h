#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using ItemList = std::vector<std::string>;
// The item list as it is handed over: built once, never changed afterwards.
using SharedItemList = std::shared_ptr<const ItemList>;

// Receives the list of item identifiers that the pages show. Any callable: a plain function, or
// an engine's member bound to its engine. Registered by a backend (or its engine) from
// initialize(). The list stays valid at least until the channel hands the handler another one.
using ItemListHandler = std::function<void(const ItemList* itemIds)>;

// The data channel: everything a backend delivers reaches the display through it.
//
// Threads: the value deliveries, messages and logs run on the caller's thread (normally the
// channel thread) and take no lock. The item-list handshake: clearItemListDelivered() runs on
// the GUI thread before the list is posted, receiveItemList() on the channel thread; the
// delivered flag is atomic because both threads touch it. setItemListHandler() may be called
// from any thread; handlerLock_ guards the handler, and receiveItemList() calls a copy taken
// under it, outside the lock, so a handler may itself register another one. A handler bound to
// an object must be replaced (by an empty one) before the object goes: engines do that when
// they are destroyed on the channel thread, which is also where the handler runs.
class KVTChannel {
  public:
    virtual ~KVTChannel() = default;

    virtual void setDouble(const char* itemId, double value, int index) = 0;
    virtual void setInt64(const char* itemId, std::int64_t value, int index) = 0;
    virtual void setInt(const char* itemId, int value, int index) = 0;
    virtual void setBool(const char* itemId, bool value, int index) = 0;
    virtual void setText(const char* itemId, const char* value, int index) = 0;
    virtual void endUpdate() = 0;
    // Shows the finished text (never used as a format) with OK and Cancel; the answer code.
    virtual int showMessage(const char* text) = 0;
    virtual int messageBox(const char* format, int reserved, unsigned type, ...)
        __attribute__((format(printf, 2, 5))) = 0;
    virtual void debugLog(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
    virtual void traceLog(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
    virtual void setTextColor(const std::string& itemId, int index, const std::string& colourSpec) = 0;
    virtual void setBackgroundColor(const std::string& itemId, int index, const std::string& colourSpec) = 0;

    void setItemListHandler(ItemListHandler handler);
    void clearItemListDelivered();
    // The list arrived on the channel thread: hand it to the handler once, if there is one.
    void receiveItemList(SharedItemList itemIds);
    bool isItemListDelivered() const { return itemListDelivered_.load(); }

  private:
    std::atomic<bool> itemListDelivered_{false};
    std::mutex handlerLock_;
    ItemListHandler itemListHandler_; // guarded by handlerLock_
    SharedItemList pendingItemList_;  // channel thread only
    SharedItemList handedItemList_;   // channel thread only: kept while the handler may use it
};
