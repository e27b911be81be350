/*
 * Shows a titled frame whose children sit in a grid, and derives the frame's size from that grid.
 * Loading fills the child list and raises the row and column counts; create then makes the group
 * box and the children's controls. Measuring and layout both take their positions from childCells,
 * so they agree on where a visible child goes. Cells stay relative to the frame's corner until
 * layout moves them to the real position.
 */
#include "gui/LabelFrame.h"

#include "gui/CKVTView.h"
#include "gui/ColorGroupBox.h"
#include "gui/ElementVocabulary.h"
#include "gui/GuiDefinition.h"
#include "gui/Item.h"
#include "gui/LoadStack.h"

#include <QApplication>
#include <QFontMetrics>

#include <algorithm>

namespace {
constexpr int FRAME_BORDER = 6;
}

LabelFrame::LabelFrame() : KeptColors(buttonFaceColour()) {}

std::unique_ptr<GuiObject> LabelFrame::createSameClass() const
{
    return std::make_unique<LabelFrame>();
}

void LabelFrame::startElement(LoadStack& stack, const std::string& name, const ElementAttributes& attributes)
{
    if (auto child = ElementVocabulary::create(ElementVocabulary::FRAME, name))
        openChild(stack, this, std::move(child), attributes);
}

void LabelFrame::endElement(LoadStack& stack, const std::string&)
{
    closeContainer(stack, children);
}

bool LabelFrame::addChild(GuiObject* child)
{
    children.push_back(child);
    if (const auto* item = dynamic_cast<const GuiItem*>(child)) {
        // The sum is formed in long long so that a large column and span cannot overflow an int
        // before boundedCount receives them. An item at column 2 spanning 3 asks for 5 columns; a
        // smaller request leaves the count as it is.
        columnCount = std::max(
            columnCount, GridLayout::boundedCount(static_cast<long long>(item->column) + item->columnSpan));
        rowCount =
            std::max(rowCount, GridLayout::boundedCount(static_cast<long long>(item->row) + item->rowSpan));
    }
    return true;
}

bool LabelFrame::setAttribute(const std::string& name, const std::string& value)
{
    if (name == "label_id") {
        labelText = value;
        return true;
    }
    if (name == "rows") {
        // A count set before the children are added acts as a minimum, because addChild only ever
        // raises it.
        rowCount = GridLayout::boundedCount(readNumber(value));
        return true;
    }
    if (name == "columns") {
        columnCount = GridLayout::boundedCount(readNumber(value));
        return true;
    }
    return GuiItem::setAttribute(name, value);
}

void LabelFrame::copyFrom(const GuiObject& other)
{
    if (&other == this)
        return;
    // Only the title and the counts are taken over from another frame. The children and the group
    // box stay those of this object.
    GuiItem::copyFrom(other);
    if (const auto* frame = dynamic_cast<const LabelFrame*>(&other)) {
        labelText = frame->labelText;
        rowCount = frame->rowCount;
        columnCount = frame->columnCount;
    }
}

bool LabelFrame::create(CKVTView& view)
{
    // Qt stacks a newer sibling above an older one, so the box has to be made before the
    // children's controls or it would cover them.
    groupBox_ = new ColorGroupBox(QString::fromStdString(labelText), view.contentWidget());
    controlId = nextControlId();
    if (!createCommon(view))
        return false;
    for (GuiObject* child : children) {
        auto* item = dynamic_cast<GuiItem*>(child);
        // The first child that fails ends the creation; controls made before it are left in place.
        // Children that are not GuiItems have no control and are passed over.
        if (item != nullptr && !item->create(view))
            return false;
    }
    return true;
}

std::vector<GuiItem*> LabelFrame::visibleChildren() const
{
    std::vector<GuiItem*> shown;
    for (GuiObject* child : children) {
        if (auto* item = dynamic_cast<GuiItem*>(child); item != nullptr && item->visible)
            shown.push_back(item);
    }
    return shown;
}

std::vector<CellRect> LabelFrame::childCells()
{
    const std::vector<GuiItem*> shown = visibleChildren();
    // The counts include invisible children, while only visible ones contribute a size.
    GridLayout grid(rowCount, columnCount);
    for (GuiItem* item : shown)
        grid.include(item->placement(), item->getPreferredSize());
    const CellRect margins = getMargins();
    std::vector<CellRect> cells;
    cells.reserve(shown.size());
    for (GuiItem* item : shown)
        cells.push_back(grid.cellRect(item->placement(), -margins.left, -margins.top));
    return cells;
}

CellRect LabelFrame::getMargins()
{
    int titleHeight = 0;
    if (!labelText.empty()) {
        // Before create there is no box to ask, so the application font stands in for the
        // measurement.
        const QFont measured = groupBox_ != nullptr ? groupBox_->font() : QApplication::font();
        titleHeight = QFontMetrics(measured).height();
    }
    // Left and top are negative because they point outwards from the content. With a title height
    // of 14 the result is {-6, -20, 6, 6}, and childCells negates the first two to start the
    // content at 6, 20.
    return {-FRAME_BORDER, -FRAME_BORDER - titleHeight, FRAME_BORDER, FRAME_BORDER};
}

QSize LabelFrame::getPreferredSize()
{
    // Starting from 0 gives a frame without visible children the size of its margins: 12 wide, and
    // 12 plus the title height high.
    int right = 0;
    int bottom = 0;
    for (const CellRect& cell : childCells()) {
        right = std::max(right, cell.right);
        bottom = std::max(bottom, cell.bottom);
    }
    const CellRect margins = getMargins();
    return QSize(right + margins.right - margins.left, bottom + margins.bottom - margins.top);
}

void LabelFrame::layout(CKVTView& view, CellRect& rect, bool place)
{
    const std::vector<GuiItem*> shown = visibleChildren();
    const std::vector<CellRect> cells = childCells();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // Index i means the same item in both vectors, since childCells walks visibleChildren in
        // the same order.
        CellRect cell = cells[i].shifted(rect.left, rect.top);
        shown[i]->layout(view, cell, true);
    }
    if (groupBox_ != nullptr && place)
        groupBox_->setGeometry(rect.toQRect());
}

QWidget* LabelFrame::getWnd() const
{
    return groupBox_;
}

void LabelFrame::syncControl()
{
    if (groupBox_ != nullptr)
        applyKeptColours(*groupBox_);
}
