#pragma once

#include <functional>

class Item;
class QAction;
class QMenu;
class TextItem;

// The one context menu of all text items: the checkable entry "add to history" (command
// 62000) and beside it "Chart" (command 62001). Each request checks the history entry as the
// requesting item records history and sends the chosen history command to that item's box;
// "Chart" hands the item to the chart handler that the program installs, and is disabled
// while none is installed.
//
// Threads: GUI thread only. The menu is made on first use and kept for the whole run.
class HistoryMenu {
  public:
    static constexpr int ADD_TO_HISTORY_COMMAND = 62000;
    static constexpr int CHART_COMMAND = 62001;

    using ChartHandler = std::function<void(const Item&)>;

    static QMenu* forItem(TextItem& item);
    // The history entry, or null before the first request.
    static QAction* entry();
    // The "Chart" entry, or null before the first request.
    static QAction* chartEntry();
    // Who charts an item; an empty handler disables the entry.
    static void setChartHandler(ChartHandler handler);
};
