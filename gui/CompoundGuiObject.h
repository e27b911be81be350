#pragma once

#include "gui/GuiObject.h"

// A GuiObject with an ordered list of children, in document order.
class CompoundGuiObject : public GuiObject {
  public:
    bool addChild(GuiObject* child) override;
    const std::vector<GuiObject*>& getChildren() const override;

  protected:
    std::vector<GuiObject*> children;
};
