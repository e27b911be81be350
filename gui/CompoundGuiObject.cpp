/*
 * Appends each child unchecked, null and duplicates included, and reports success.
 */
#include "gui/CompoundGuiObject.h"

bool CompoundGuiObject::addChild(GuiObject* child)
{
    children.push_back(child);
    return true;
}

const std::vector<GuiObject*>& CompoundGuiObject::getChildren() const
{
    return children;
}
