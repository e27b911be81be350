/*
 * Expands one template item into a run of indexed copies when the vector's end tag arrives. The
 * template comes in through addChild and is never added to the container itself; endElement clones
 * it, gives each clone its position and index, and adds the clone to the container popped from the
 * stack.
 */
#include "gui/GuiVector.h"

#include "gui/ElementVocabulary.h"
#include "gui/GuiDefinition.h"
#include "gui/Item.h"
#include "gui/LoadStack.h"

#include <algorithm>

std::unique_ptr<GuiObject> GuiVector::createSameClass() const
{
    return std::make_unique<GuiVector>();
}

void GuiVector::startElement(LoadStack& stack, const std::string& name, const ElementAttributes& attributes)
{
    if (auto child = ElementVocabulary::create(ElementVocabulary::VECTOR, name))
        openChild(stack, this, std::move(child), attributes);
}

void GuiVector::endElement(LoadStack& stack, const std::string&)
{
    GuiObject* container = stack.pop();
    if (container == nullptr)
        return;
    if (vectorTemplate_ != nullptr) {
        // Set before cloning, because copyFrom passes the parent on to each copy.
        vectorTemplate_->setParent(container);
        // A ROW at column 2 with length 3 yields columns 2, 3 and 4 with indices 0, 1 and 2, all
        // in the vector's own row. A zero or negative length yields no copies.
        const int start = vectorType == ROW ? column : row;
        const int count = std::min(length, MAX_LENGTH);
        for (int i = 0; i < count; ++i) {
            auto* copy = static_cast<Item*>(stack.definition().adopt(vectorTemplate_->clone()));
            // Added as long long and then clamped, so a start near the int limit cannot overflow;
            // copies beyond the limit share the last position.
            const int position = static_cast<int>(
                std::clamp<long long>(static_cast<long long>(start) + i, INT32_MIN, INT32_MAX));
            if (vectorType == ROW) {
                copy->column = position;
                copy->row = row;
            } else {
                copy->row = position;
                copy->column = column;
            }
            // The index must be set before anyone asks for fullName, which is built once and then
            // kept.
            copy->setIndex(i);
            container->addChild(copy);
        }
    }
    stack.push(container);
}

bool GuiVector::addChild(GuiObject* child)
{
    auto* item = dynamic_cast<Item*>(child);
    if (vectorTemplate_ != nullptr || item == nullptr)
        return false;
    vectorTemplate_ = item;
    return true;
}

bool GuiVector::setAttribute(const std::string& name, const std::string& value)
{
    if (name == "type") {
        // Any value other than "row" selects a column.
        vectorType = value == "row" ? ROW : COLUMN;
        return true;
    }
    if (name == "length") {
        length = readNumber(value);
        return true;
    }
    return GuiItem::setAttribute(name, value);
}

void GuiVector::copyFrom(const GuiObject& other)
{
    if (const auto* vector = copyBaseFields<GuiItem>(*this, other)) {
        length = vector->length;
        vectorType = vector->vectorType;
    }
}
