/*
 * Works out the pixel rectangle of a grid cell from the preferred sizes of the items in the grid.
 * include raises column widths and row heights and marks the running offsets as stale; cellRect
 * rebuilds them when needed and adds the origin. Include the items before asking for cells, since
 * a later include can move cells already handed out.
 */
#include "gui/GridLayout.h"

#include <algorithm>
#include <limits>

GridLayout::GridLayout(int rowCount, int columnCount)
    : columnWidths_(static_cast<std::size_t>(std::clamp(columnCount, 0, MAX_CELLS)), 0),
      rowHeights_(static_cast<std::size_t>(std::clamp(rowCount, 0, MAX_CELLS)), 0)
{
}

// Takes a long long so that a sum beyond the int range arrives whole: -1 gives 0 and 250000 gives
// 100000.
int GridLayout::boundedCount(long long last)
{
    return static_cast<int>(std::clamp(last, 0LL, static_cast<long long>(MAX_CELLS)));
}

int GridLayout::at(const std::vector<int>& sizes, int position)
{
    if (position < 0 || position >= static_cast<int>(sizes.size()))
        return 0;
    return sizes[static_cast<std::size_t>(position)];
}

void GridLayout::raise(std::vector<int>& sizes, int first, int span, int size)
{
    const int count = static_cast<int>(sizes.size());
    // Past this test count - first is at least 1, so the clamp below has ordered bounds. With 5
    // columns, first 3 and span 4, the span becomes 2 and last is 4.
    if (first < 0 || first >= count)
        return;
    // Each spanned cell asks for the whole size: a spanning item's width is not divided.
    const int last = first + std::clamp(span, 1, count - first) - 1;
    for (int position = first; position <= last; ++position) {
        int& current = sizes[static_cast<std::size_t>(position)];
        current = std::max(current, size);
    }
    offsetsValid_ = false;
}

// Turns sizes into left or top edges. Sizes 100 and 50 give offsets 12, 124 and 186; the extra
// last entry is where positions past the grid are put.
void GridLayout::sumUp(const std::vector<int>& sizes, std::vector<long long>& offsets)
{
    offsets.assign(sizes.size() + 1, 0);
    long long total = GAP;
    for (std::size_t position = 0; position <= sizes.size(); ++position) {
        offsets[position] = total;
        if (position < sizes.size())
            total += sizes[position] + GAP;
    }
}

long long GridLayout::offset(const std::vector<long long>& offsets, int position)
{
    if (position < 0)
        return 0;
    const auto last = static_cast<int>(offsets.size()) - 1;
    return offsets[static_cast<std::size_t>(std::min(position, last))];
}

// Counts the gaps between spanned cells but not the one after them: widths 100 and 50 spanned
// together give 100 + 50 + 12 = 162.
long long GridLayout::extent(const std::vector<int>& sizes, int position, int span)
{
    const int count = static_cast<int>(sizes.size());
    if (position < 0 || position >= count)
        return 0;
    long long total = at(sizes, position);
    const int lastSpanned = position + std::clamp(span, 1, count - position) - 1;
    for (int next = position + 1; next <= lastSpanned; ++next)
        total += at(sizes, next) + GAP;
    return total;
}

int GridLayout::clampToInt(long long value)
{
    return static_cast<int>(
        std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void GridLayout::include(const Placement& placement, QSize preferred)
{
    raise(columnWidths_, placement.column, placement.columnSpan, preferred.width());
    raise(rowHeights_, placement.row, placement.rowSpan, preferred.height());
    offsetsValid_ = false;
}

CellRect GridLayout::cellRect(const Placement& placement, int originLeft, int originTop)
{
    if (!offsetsValid_) {
        sumUp(columnWidths_, columnOffsets_);
        sumUp(rowHeights_, rowOffsets_);
        offsetsValid_ = true;
    }
    const long long left = originLeft + offset(columnOffsets_, placement.column);
    const long long top = originTop + offset(rowOffsets_, placement.row);
    CellRect cell;
    cell.left = clampToInt(left);
    cell.top = clampToInt(top);
    // Adds to the unclamped left edge, so narrowing to int happens once, on the final sum.
    cell.right = clampToInt(left + extent(columnWidths_, placement.column, placement.columnSpan));
    cell.bottom = clampToInt(top + extent(rowHeights_, placement.row, placement.rowSpan));
    return cell;
}
