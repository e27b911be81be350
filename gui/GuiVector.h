#pragma once

#include "gui/GuiItem.h"

class Item;

// A loading-time element that replicates its one template item into a row or a column of
// elements with indices 0, 1, ...; only the copies join the page or frame. Used on the
// loading thread only.
class GuiVector : public GuiItem {
  public:
    static constexpr int ROW = 0;
    static constexpr int COLUMN = 1;
    // A longer vector is cut to this many elements, so that a definition cannot make the
    // loader build objects without bound.
    static constexpr int MAX_LENGTH = 1024;

    std::unique_ptr<GuiObject> createSameClass() const override;
    void startElement(LoadStack& stack, const std::string& name,
                      const ElementAttributes& attributes) override;
    // Expands the template into the enclosing page or frame.
    void endElement(LoadStack& stack, const std::string& name) override;
    // The first item received is the template; every later child is refused.
    bool addChild(GuiObject* child) override;
    bool setAttribute(const std::string& name, const std::string& value) override;
    void copyFrom(const GuiObject& other) override;

    Item* vectorTemplate() const { return vectorTemplate_; }

    int length = 0;
    int vectorType = ROW;

  private:
    Item* vectorTemplate_ = nullptr;
};
