#pragma once

class QAction;
class QMenu;
class TextItem;

// The one context menu of all text items: a single checkable entry "add to history"
// (command 62000). Each request checks the entry as the requesting item records history and
// sends the chosen command to that item's box.
//
// Threads: GUI thread only. The menu is made on first use and kept for the whole run.
class HistoryMenu {
  public:
    static constexpr int ADD_TO_HISTORY_COMMAND = 62000;

    static QMenu* forItem(TextItem& item);
    // The menu's entry, or null before the first request.
    static QAction* entry();
};
