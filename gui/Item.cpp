/*
 * Holds the identity and history flag of a value item and logs changes under its full name.
 * Subclasses supply the actual value: setValue does nothing here and getValue returns an empty
 * string.
 */
#include "gui/Item.h"

#include "tracelog/HistoryLogLink.h"
#include "tracelog/KVTLogFrame.h"
#include "tracelog/TraceHistory.h"

void Item::copyFrom(const GuiObject& other)
{
    if (const auto* item = copyBaseFields<GuiItem>(*this, other)) {
        setAddToHistory(item->addToHistory());
        // The built full name is not copied, so a copy given another index forms its own.
        itemId_ = item->itemId_;
        index_ = item->index_;
    }
}

bool Item::setAttribute(const std::string& name, const std::string& value)
{
    if (name == "item_id") {
        itemId_ = value;
        return true;
    }
    if (name == "add_to_history") {
        setAddToHistory(value == "true");
        return true;
    }
    if (name == "index") {
        index_ = readNumber(value);
        return true;
    }
    return GuiItem::setAttribute(name, value);
}

std::string Item::accessibleName() const
{
    return fullName();
}

void Item::setValue(const std::string&) {}

std::string Item::getValue() const
{
    return {};
}

void Item::recordHistory(const std::string& newValue)
{
    // Compares with what getValue returns now, so this must run before the new value is stored.
    if (addToHistory() && getValue() != newValue)
        theHistoryLog.add(std::make_unique<TraceHistory>(fullName(), newValue));
}

const std::string& Item::fullName() const
{
    std::call_once(fullNameBuilt_, [this] {
        // Identifier "temp" gives "temp" with index -1 and "temp[2]" with index 2. Later changes
        // to either part no longer show.
        fullName_ = index_ < 0 ? itemId_ : itemId_ + "[" + std::to_string(index_) + "]";
    });
    return fullName_;
}
