/*
 * Holds the loaded display and routes run-time values and colours to its items. During loading,
 * pages arrive through addChild and items through registerItem, which fills the index. Later,
 * updates look up that index by identifier and index, telling the observers first and then each
 * matching item. Lookups take no lock, so registration must be over before values flow.
 */
#include "gui/GuiDefinition.h"

#include "gui/ColorNames.h"
#include "gui/GuiPage.h"
#include "gui/Item.h"
#include "gui/LoadStack.h"
#include "tracelog/DebugLogLink.h"
#include "tracelog/TraceNote.h"

#include <algorithm>
#include <unordered_set>

GuiDefinition::GuiDefinition() = default;

GuiDefinition::~GuiDefinition() = default;

GuiDefinition& GuiDefinition::instance()
{
    static GuiDefinition definition;
    return definition;
}

std::unique_ptr<GuiObject> GuiDefinition::createSameClass() const
{
    return std::make_unique<GuiDefinition>();
}

void GuiDefinition::startElement(LoadStack& stack, const std::string& name,
                                 const ElementAttributes& attributes)
{
    // Pushing an object is how an element is accepted. The root tag puts this definition back on
    // the stack to receive its pages; an unknown name pushes nothing, and the loader then skips
    // that element with its content.
    if (name == "GuiDefinition")
        stack.push(this);
    else if (name == "Page")
        openChild(stack, this, std::make_unique<GuiPage>(), attributes);
}

void GuiDefinition::endElement(LoadStack& stack, const std::string&)
{
    // The loader popped this object before the call. Pushing it back lets endDocument find it on
    // top and return it as the load's result.
    itemNames = buildItemNames();
    stack.push(this);
}

bool GuiDefinition::addChild(GuiObject* child)
{
    // Each page goes into two lists: pages keeps it for good, while takeNextPage removes it from
    // pendingPages. Both hold plain pointers; ownership lies with adopt.
    auto* page = dynamic_cast<GuiPage*>(child);
    if (page == nullptr)
        return false;
    pages.push_back(page);
    pendingPages.push_back(page);
    return true;
}

template <typename Visit>
void GuiDefinition::forEachItem(const std::string& itemId, int index, Visit visit) const
{
    // Several items may share one key, and each is visited. An unknown key gives an empty range,
    // so nothing is called and no error is raised.
    const auto [first, last] = itemIndex.equal_range(ItemKey(itemId, index));
    for (auto entry = first; entry != last; ++entry)
        visit(entry->second);
}

void GuiDefinition::updateItem(const std::string& itemId, const std::string& valueText, int index)
{
    // Observers hear of the delivery before the items change, and also when no item is registered
    // under the key.
    if (ItemObserver* watcher = observer())
        watcher->valueDelivered(itemId, index, valueText);
    forEachItem(itemId, index, [&valueText](Item* item) { item->setValue(valueText); });
}

void GuiDefinition::endUpdate()
{
    if (ItemObserver* watcher = observer())
        watcher->updateEnded();
}

void GuiDefinition::setItemTextColor(const std::string& itemId, int index, const std::string& colourSpec)
{
    setItemColour(itemId, index, colourSpec, false);
}

void GuiDefinition::setItemBackgroundColor(const std::string& itemId, int index,
                                           const std::string& colourSpec)
{
    setItemColour(itemId, index, colourSpec, true);
}

void GuiDefinition::setItemColour(const std::string& itemId, int index, const std::string& colourSpec,
                                  bool background)
{
    COLORREF colour = 0;
    // A specifier that cannot be parsed is logged and dropped here, before observers or items see
    // it, so the items keep their present colour.
    if (!ColorNames::parseColour(colourSpec, colour)) {
        const char* which = background ? "background" : "text";
        theDebugLog.add(std::make_unique<TraceNote>(-1, std::string("received bad ") + which +
                                                            " color specifier [" + colourSpec +
                                                            "] for item [" + itemId + "] from BackEnd"));
        return;
    }
    if (ItemObserver* watcher = observer())
        watcher->colourChanged(itemId, index, background, colour, ItemObserver::ColourSource::Backend);
    forEachItem(itemId, index, [colour, background](Item* item) {
        if (background)
            item->setBackgroundColor(colour);
        else
            item->setTextColor(colour);
    });
}

SharedItemList GuiDefinition::getItemNames()
{
    // The list is missing before loading ends and after registerItem has reset it; otherwise the
    // same shared list is handed out again.
    if (itemNames == nullptr)
        itemNames = buildItemNames();
    return itemNames;
}

SharedItemList GuiDefinition::buildItemNames() const
{
    // Inserting each new name at the front yields the distinct names in descending order.
    ItemList names;
    // The set drops names that recur under other indexes. If the index yields A, A, B, then A, B
    // is collected and reversed to B, A.
    std::unordered_set<std::string> seen;
    for (const auto& [key, item] : itemIndex) {
        if (seen.insert(key.name).second)
            names.push_back(key.name);
    }
    std::reverse(names.begin(), names.end());
    return std::make_shared<const ItemList>(std::move(names));
}

void GuiDefinition::registerItem(Item* item)
{
    // A multimap inserts an equal key after the ones already there: registration order holds.
    itemIndex.emplace(ItemKey(item->itemId(), item->index()), item);
    // Whoever holds the list built before keeps it unchanged.
    itemNames.reset();
}

GuiPage* GuiDefinition::takeNextPage()
{
    if (pendingPages.empty())
        return nullptr;
    GuiPage* page = pendingPages.front();
    pendingPages.pop_front();
    return page;
}

std::vector<Item*> GuiDefinition::findItems(const std::string& itemId, int index) const
{
    std::vector<Item*> found;
    forEachItem(itemId, index, [&found](Item* item) { found.push_back(item); });
    return found;
}

// The returned pointer stays valid when the vector grows, because only the unique_ptrs move and
// not the objects they own.
GuiObject* GuiDefinition::adopt(std::unique_ptr<GuiObject> object)
{
    ownedObjects.push_back(std::move(object));
    return ownedObjects.back().get();
}
