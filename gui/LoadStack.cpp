/*
 * Takes objects off the front of the deque, where push puts them.
 */
#include "gui/LoadStack.h"

GuiObject* LoadStack::pop()
{
    if (objects_.empty())
        return nullptr;
    GuiObject* object = objects_.front();
    objects_.pop_front();
    return object;
}
