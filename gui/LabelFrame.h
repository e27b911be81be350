#pragma once

#include "gui/KeptColors.h"

#include <QPointer>

#include <vector>

#include "gui/ColorGroupBox.h"

// A titled frame with its own grid of items. The items' controls are siblings of the group
// box in the page view, laid over it. Built and laid out on the GUI thread; its colours may be
// set from any thread (kept, then written on the GUI thread).
class LabelFrame : public KeptColors<GuiItem> {
  public:
    LabelFrame();

    std::unique_ptr<GuiObject> createSameClass() const override;
    void startElement(LoadStack& stack, const std::string& name,
                      const ElementAttributes& attributes) override;
    // Pops the container, joins it and registers the frame's own items.
    void endElement(LoadStack& stack, const std::string& name) override;
    // Appends the child; the grid grows to its row + span and column + span, visible or not.
    bool addChild(GuiObject* child) override;
    const std::vector<GuiObject*>& getChildren() const override { return children; }
    bool setAttribute(const std::string& name, const std::string& value) override;
    void copyFrom(const GuiObject& other) override;

    // The group box, then the controls of all children (invisible ones hidden).
    bool create(CKVTView& view) override;
    // Places the visible children inside `rect`, then the group box over the whole of it.
    void layout(CKVTView& view, CellRect& rect, bool place) override;
    CellRect getMargins() override;
    QSize getPreferredSize() override;
    QWidget* getWnd() const override;
    void syncControl() override;

    ColorGroupBox* groupBox() const { return groupBox_; }

    std::string labelText;
    int rowCount = 0;
    int columnCount = 0;

  private:
    std::vector<GuiItem*> visibleChildren() const;
    // The grid of the visible children, and each one's cell relative to the frame's corner.
    std::vector<CellRect> childCells();

    std::vector<GuiObject*> children;
    QPointer<ColorGroupBox> groupBox_;
};
