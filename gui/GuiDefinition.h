#pragma once

#include "channel/KVTChannel.h"
#include "gui/GuiObject.h"
#include "gui/ItemKey.h"
#include "gui/ItemObserver.h"
#include "gui/ItemObserverList.h"

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

class GuiPage;
class Item;
class GuiItem;

// The root of a loaded display: the pages and the index of every value item by
// (identifier, index). It owns every object that loading created; they live as long as it.
//
// Threads: loading, registerItem, getItemNames and takeNextPage run on the GUI thread before
// values flow. updateItem, setItemTextColor, setItemBackgroundColor and endUpdate may then be
// called from the delivering threads, one at a time (the application's channel serialises the
// channel thread and the position source), without a lock here: the index no longer changes.
// The item list that getItemNames hands out is immutable, so any thread may read it.
class GuiDefinition : public GuiObject {
  public:
    GuiDefinition();
    ~GuiDefinition() override;

    // The program's one definition.
    static GuiDefinition& instance();

    std::unique_ptr<GuiObject> createSameClass() const override;
    void startElement(LoadStack& stack, const std::string& name,
                      const ElementAttributes& attributes) override;
    // The root's end tag: loading is done, so the item list is built.
    void endElement(LoadStack& stack, const std::string& name) override;
    bool addChild(GuiObject* child) override;

    void updateItem(const std::string& itemId, const std::string& valueText, int index);
    void setItemTextColor(const std::string& itemId, int index, const std::string& colourSpec);
    void setItemBackgroundColor(const std::string& itemId, int index, const std::string& colourSpec);
    // A source ended its update: tells the observers.
    void endUpdate();
    // The distinct identifiers of all registered items, in descending key order: built once
    // when loading ends (the root's end tag), or on the first request for a definition filled
    // otherwise. The list never changes; registering another item makes the next request
    // build a new one.
    SharedItemList getItemNames();
    void registerItem(Item* item);
    int pageCount() const { return static_cast<int>(pages.size()); }
    // The first page not yet taken by a view, or null when none is left.
    GuiPage* takeNextPage();

    const std::vector<GuiPage*>& getPages() const { return pages; }
    // The items registered under (itemId, index), in registration order.
    std::vector<Item*> findItems(const std::string& itemId, int index) const;
    // The observers told of every delivery and run-time colour change. An observer must
    // outlive every delivery that may still see it. addObserver is false when the observer is
    // already there or no room is left.
    bool addObserver(ItemObserver* observer) { return observers_.add(observer); }
    void removeObserver(ItemObserver* observer) { observers_.remove(observer); }
    bool hasObserver(const ItemObserver* observer) const { return observers_.contains(observer); }
    // All observers as one, or null while there is none.
    ItemObserver* observer() { return observers_.empty() ? nullptr : &observers_; }

    // Takes ownership of an object made while loading into this definition.
    GuiObject* adopt(std::unique_ptr<GuiObject> object);

  private:
    template <typename Visit> void forEachItem(const std::string& itemId, int index, Visit visit) const;
    void setItemColour(const std::string& itemId, int index, const std::string& colourSpec, bool background);
    SharedItemList buildItemNames() const;

    std::vector<GuiPage*> pages;
    std::deque<GuiPage*> pendingPages;
    SharedItemList itemNames;
    std::multimap<ItemKey, Item*> itemIndex;
    std::vector<std::unique_ptr<GuiObject>> ownedObjects;
    ItemObserverList observers_;
};
