#pragma once

#include "gui/ElementAttributes.h"

#include <memory>
#include <string>
#include <vector>

class CKVTView;
class LoadStack;
struct CellRect;

// Root of the loaded display: a parent link and the protocol through which the loader builds
// the tree (startElement/endElement/addChild/setAttribute) and the page view places it (layout).
// Objects are created and wired on the GUI thread while loading; a parent refers to its
// children without owning them (the GuiDefinition being filled owns every object).
class GuiObject {
  public:
    GuiObject() = default;
    GuiObject(const GuiObject&) = delete;
    GuiObject& operator=(const GuiObject&) = delete;
    virtual ~GuiObject() = default;

    // A new object of the same class with default fields (the design's dynamic creation).
    virtual std::unique_ptr<GuiObject> createSameClass() const = 0;
    // A new object of the same class carrying every configured field of this one.
    std::unique_ptr<GuiObject> clone() const;

    // Creates (a page) and places the windows in the page view; `rect` is the cell to fill, or
    // for a page the bounding rectangle it returns.
    virtual void layout(CKVTView& view, CellRect& rect, bool place);
    // Start tag of an element nested in this object, which has already been popped from the
    // stack. An accepted element leaves this object and then the new child on the stack;
    // an element left unaccepted leaves the stack without this object.
    virtual void startElement(LoadStack& stack, const std::string& name, const ElementAttributes& attributes);
    // This object's own end tag, after it was popped from the stack.
    virtual void endElement(LoadStack& stack, const std::string& name);
    virtual bool addChild(GuiObject* child);
    virtual const std::vector<GuiObject*>& getChildren() const;
    virtual void setParent(GuiObject* newParent);
    virtual void copyFrom(const GuiObject& other);
    // Applies one attribute; true when the name was recognised.
    virtual bool setAttribute(const std::string& name, const std::string& value);

    GuiObject* getParent() const { return parent; }
    void applyAttributes(const ElementAttributes& attributes);

  protected:
    // Hands a newly made child to the definition being loaded, applies its attributes and
    // pushes the container and then the child.
    static GuiObject* openChild(LoadStack& stack, GuiObject* container, std::unique_ptr<GuiObject> child,
                                const ElementAttributes& attributes);
    // The end of a container element: attaches this object to the container below it on the
    // stack and registers its value items with the definition being loaded.
    void closeContainer(LoadStack& stack, const std::vector<GuiObject*>& children);
    // The common start of a copyFrom: a copy onto itself does nothing (null); otherwise `Base`
    // copies its fields and the source is returned as a `Self`, or null when it is not one.
    template <typename Base, typename Self>
    static const Self* copyBaseFields(Self& self, const GuiObject& other)
    {
        if (&other == &self)
            return nullptr;
        self.Base::copyFrom(other);
        return dynamic_cast<const Self*>(&other);
    }

    GuiObject* parent = nullptr;
};
