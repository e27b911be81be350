#include "gui/GridLayout.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using Placement = GridLayout::Placement;

struct Placed {
    Placement placement;
    QSize preferred;
    CellRect expected;
};

struct LayoutCase {
    const char* name;
    int rows;
    int columns;
    std::vector<Placed> items;
};

TEST(GridLayout, CellsFollowPreferredSizesWithTwelvePixelGaps)
{
    const LayoutCase cases[] = {
        // A label of 40 x 13 (+6) and a ten-letter text item of "M" 11 x 13 (+6).
        {"label and text item",
         1,
         2,
         {{{0, 0, 1, 1}, {40, 19}, {12, 12, 52, 31}}, {{0, 1, 1, 1}, {110, 19}, {64, 12, 174, 31}}}},
        // The spanning item asks for its whole width in both columns.
        {"column span",
         2,
         2,
         {{{0, 0, 1, 2}, {80, 19}, {12, 12, 184, 31}},
          {{1, 0, 1, 1}, {50, 19}, {12, 43, 92, 62}},
          {{1, 1, 1, 1}, {60, 19}, {104, 43, 184, 62}}}},
        {"row span and the tallest item",
         2,
         2,
         {{{0, 0, 2, 1}, {30, 40}, {12, 12, 42, 104}},
          {{0, 1, 1, 1}, {20, 25}, {54, 12, 74, 52}},
          {{1, 1, 1, 1}, {20, 10}, {54, 64, 74, 104}}}},
        // Positions and spans outside the grid count as empty cells and are never read.
        {"outside the grid",
         1,
         1,
         {{{-1, -1, 1, 1}, {30, 30}, {0, 0, 0, 0}},
          {{0, 0, 1, 5}, {30, 19}, {12, 12, 42, 31}},
          {{0, 3, 1, 1}, {30, 19}, {54, 12, 54, 12 + 19}},
          {{INT_MAX, INT_MAX, INT_MAX, INT_MAX}, {30, 19}, {54, 43, 54, 43}}}},
    };
    for (const auto& c : cases) {
        GridLayout grid(c.rows, c.columns);
        for (const auto& item : c.items)
            grid.include(item.placement, item.preferred);
        for (const auto& item : c.items) {
            const CellRect cell = grid.cellRect(item.placement, 0, 0);
            EXPECT_EQ(cell, item.expected) << c.name << ": (" << cell.left << "," << cell.top << ","
                                           << cell.right << "," << cell.bottom << ")";
        }
    }
}

TEST(GridLayout, OriginShiftsEveryCell)
{
    // A frame places its grid inside its margins: 6 on the left, 6 plus the title on top.
    GridLayout grid(1, 1);
    grid.include({0, 0, 1, 1}, {40, 19});
    EXPECT_EQ(grid.cellRect({0, 0, 1, 1}, 6, 6 + 15), (CellRect{18, 33, 58, 52}));
}

TEST(GridLayout, AbsurdGridSizesAreBounded)
{
    EXPECT_EQ(GridLayout::boundedCount(static_cast<long long>(INT_MAX) + 1), GridLayout::MAX_CELLS);
    EXPECT_EQ(GridLayout::boundedCount(-5), 0);
    EXPECT_EQ(GridLayout::boundedCount(7), 7);
}

} // namespace
