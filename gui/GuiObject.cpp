/*
 * Supplies the defaults of a display object, which takes no children, attributes or nested
 * elements, and the stack handling its subclasses share. openChild leaves the container and then
 * the child on the stack; at the child's end tag closeContainer pops the container, links the two
 * and pushes it back, ready for the next sibling.
 */
#include "gui/GuiObject.h"

#include "gui/GuiDefinition.h"
#include "gui/Item.h"
#include "gui/LoadStack.h"

std::unique_ptr<GuiObject> GuiObject::clone() const
{
    std::unique_ptr<GuiObject> copy = createSameClass();
    copy->copyFrom(*this);
    return copy;
}

void GuiObject::layout(CKVTView&, CellRect&, bool) {}

void GuiObject::startElement(LoadStack&, const std::string&, const ElementAttributes&) {}

void GuiObject::endElement(LoadStack&, const std::string&) {}

bool GuiObject::addChild(GuiObject*)
{
    return false;
}

const std::vector<GuiObject*>& GuiObject::getChildren() const
{
    static const std::vector<GuiObject*> noChildren;
    return noChildren;
}

void GuiObject::setParent(GuiObject* newParent)
{
    parent = newParent;
}

void GuiObject::copyFrom(const GuiObject& other)
{
    parent = other.parent;
}

bool GuiObject::setAttribute(const std::string&, const std::string&)
{
    return false;
}

// The result of setAttribute is ignored, so an unknown name does not stop the remaining
// attributes.
void GuiObject::applyAttributes(const ElementAttributes& attributes)
{
    for (const auto& [name, value] : attributes)
        setAttribute(name, value);
}

GuiObject* GuiObject::openChild(LoadStack& stack, GuiObject* container, std::unique_ptr<GuiObject> child,
                                const ElementAttributes& attributes)
{
    GuiObject* created = stack.definition().adopt(std::move(child));
    created->applyAttributes(attributes);
    stack.push(container);
    stack.push(created);
    return created;
}

void GuiObject::closeContainer(LoadStack& stack, const std::vector<GuiObject*>& children)
{
    GuiObject* container = stack.pop();
    // Without a container nothing is linked, registered or pushed back.
    if (container == nullptr)
        return;
    container->addChild(this);
    setParent(container);
    // Only direct children are registered here; a nested container registers its own when it
    // closes.
    for (GuiObject* child : children) {
        if (auto* item = dynamic_cast<Item*>(child))
            stack.definition().registerItem(item);
    }
    stack.push(container);
}
