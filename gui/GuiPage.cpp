/*
 * Collects a page's items while loading and later turns them into placed controls. addChild grows
 * the row and column counts from which layout builds its grid, so children must be added before
 * layout runs. layout then makes separate passes over the visible items: create, measure, place.
 */
#include "gui/GuiPage.h"

#include "gui/ElementVocabulary.h"
#include "gui/GridLayout.h"
#include "gui/GuiDefinition.h"
#include "gui/GuiItem.h"
#include "gui/Item.h"
#include "gui/LoadStack.h"

#include <algorithm>
#include <climits>

std::unique_ptr<GuiObject> GuiPage::createSameClass() const
{
    return std::make_unique<GuiPage>();
}

void GuiPage::layout(CKVTView& view, CellRect& rect, bool)
{
    std::vector<GuiItem*> shown;
    for (GuiObject* child : children) {
        if (auto* item = dynamic_cast<GuiItem*>(child); item != nullptr && item->visible)
            shown.push_back(item);
    }
    // All controls are made first: sizes are measured on them.
    for (GuiItem* item : shown)
        item->create(view);

    GridLayout grid(rowCount, columnCount);
    // Kept apart from the placing loop so that every preferred size is in the grid before the
    // first cell is read from it.
    for (GuiItem* item : shown)
        grid.include(item->placement(), item->getPreferredSize());

    // Start values that any real cell replaces: cells spanning 0 to 50 and 60 to 100 horizontally
    // give left 0 and right 100.
    CellRect bounds{INT_MAX, INT_MAX, 0, 0};
    for (GuiItem* item : shown) {
        CellRect cell = grid.cellRect(item->placement(), 0, 0);
        bounds.left = std::min(bounds.left, cell.left);
        bounds.top = std::min(bounds.top, cell.top);
        bounds.right = std::max(bounds.right, cell.right);
        bounds.bottom = std::max(bounds.bottom, cell.bottom);
        item->layout(view, cell, true);
    }
    rect = bounds;
}

void GuiPage::startElement(LoadStack& stack, const std::string& name, const ElementAttributes& attributes)
{
    // An element the page vocabulary does not know pushes nothing, so the stack stays without this
    // page.
    if (auto child = ElementVocabulary::create(ElementVocabulary::PAGE, name))
        openChild(stack, this, std::move(child), attributes);
}

void GuiPage::endElement(LoadStack& stack, const std::string&)
{
    closeContainer(stack, children);
}

bool GuiPage::addChild(GuiObject* child)
{
    children.push_back(child);
    if (const auto* item = dynamic_cast<const GuiItem*>(child); item != nullptr && item->visible) {
        // Positions count from 0, so an item in column 2 needs at least 3 columns. The 1LL makes
        // the sum a long long, which keeps column INT_MAX from overflowing before boundedCount
        // receives it.
        columnCount = std::max(columnCount, GridLayout::boundedCount(item->column + 1LL));
        rowCount = std::max(rowCount, GridLayout::boundedCount(item->row + 1LL));
    }
    return true;
}

bool GuiPage::setAttribute(const std::string& name, const std::string& value)
{
    if (name != "title")
        return false;
    title = value;
    return true;
}
