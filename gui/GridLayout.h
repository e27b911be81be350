#pragma once

#include "gui/CellRect.h"

#include <QSize>

#include <vector>

// The grid of a page or a frame: column widths and row heights taken from the preferred sizes
// of the items placed in it, with 12-pixel gaps between cells and before the first row and
// column. Cells outside the grid (negative positions, spans past the last row or column) count
// as 0 wide and high; they are never read outside the grid.
class GridLayout {
  public:
    static constexpr int GAP = 12;
    // Rows or columns beyond this count are outside every grid, so that a definition with an
    // absurd position cannot make the layout allocate or loop without bound.
    static constexpr int MAX_CELLS = 100000;
    // The grid size that positions up to `last` need, bounded by MAX_CELLS.
    static int boundedCount(long long last);

    struct Placement {
        int row;
        int column;
        int rowSpan;
        int columnSpan;
    };

    GridLayout(int rowCount, int columnCount);

    // Raises the columns and rows the item covers to its preferred size; an item whose row or
    // column lies outside the grid does not count in that direction.
    void include(const Placement& placement, QSize preferred);
    // The item's cell with the grid's top-left corner at (originLeft, originTop). A position
    // outside the grid is placed just past its edge (or at the origin when negative).
    CellRect cellRect(const Placement& placement, int originLeft, int originTop);

    int columnWidth(int column) const { return at(columnWidths_, column); }
    int rowHeight(int row) const { return at(rowHeights_, row); }

  private:
    static int at(const std::vector<int>& sizes, int position);
    void raise(std::vector<int>& sizes, int first, int span, int size);
    static void sumUp(const std::vector<int>& sizes, std::vector<long long>& offsets);
    static long long offset(const std::vector<long long>& offsets, int position);
    static long long extent(const std::vector<int>& sizes, int position, int span);
    static int clampToInt(long long value);

    std::vector<int> columnWidths_;
    std::vector<int> rowHeights_;
    // Left edge of each column (top edge of each row) and one past the last; rebuilt after include.
    std::vector<long long> columnOffsets_;
    std::vector<long long> rowOffsets_;
    bool offsetsValid_ = false;
};
