#pragma once

#include <deque>
#include <memory>

class GuiDefinition;
class GuiObject;

// The objects under construction while a GUI definition is loaded, innermost on top, and the
// definition being filled (which takes ownership of every object the loading creates).
// Used on the loading thread only.
class LoadStack {
  public:
    explicit LoadStack(GuiDefinition& definition) : definition_(definition) {}

    void push(GuiObject* object) { objects_.push_front(object); }
    // The top object removed, or null when the stack is empty.
    GuiObject* pop();
    GuiObject* top() const { return objects_.empty() ? nullptr : objects_.front(); }
    std::size_t size() const { return objects_.size(); }
    void clear() { objects_.clear(); }

    GuiDefinition& definition() const { return definition_; }

  private:
    GuiDefinition& definition_;
    std::deque<GuiObject*> objects_;
};
