#pragma once

#include <memory>
#include <string>

class GuiItem;

// Which elements each container of a GUI definition accepts, and the object each one makes.
// The vector element is "GuiVector" directly in a page and "Vector" inside a frame.
class ElementVocabulary {
  public:
    enum Container { PAGE = 1, FRAME = 2, VECTOR = 4 };

    // The new object for element `name` inside `container`, or null when it does not belong there.
    static std::unique_ptr<GuiItem> create(Container container, const std::string& name);
};
