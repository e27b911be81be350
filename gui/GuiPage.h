#pragma once

#include "gui/CompoundGuiObject.h"

#include <string>

// One page of the display, shown in a page view of its own: a grid of items.
// Built and laid out on the GUI thread.
class GuiPage : public CompoundGuiObject {
  public:
    std::unique_ptr<GuiObject> createSameClass() const override;
    // Creates the controls of the visible children in the view, places them on the grid and
    // returns the bounding rectangle in `rect`.
    void layout(CKVTView& view, CellRect& rect, bool place) override;
    void startElement(LoadStack& stack, const std::string& name,
                      const ElementAttributes& attributes) override;
    void endElement(LoadStack& stack, const std::string& name) override;
    // Appends the child; a visible item enlarges the grid to its row and column (spans do not).
    bool addChild(GuiObject* child) override;
    bool setAttribute(const std::string& name, const std::string& value) override;

    int rowCount = 0;
    int columnCount = 0;
    std::string title;
};
