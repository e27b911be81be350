#pragma once

#include <QTabBar>

class QMdiArea;
class QMdiSubWindow;

// One tab per MDI child window, above the MDI area: the active child's tab is selected, a click
// activates a child, a double click maximises it, the context menu is the child's system menu.
// Hidden while there are fewer than minimumChildren children. GUI thread only.
class MdiTabBar : public QTabBar {
public:
    static constexpr int minimumChildren = 1;

    MdiTabBar(QMdiArea* area, QWidget* parent);

    // Brings the tabs in line with the children: drops tabs of closed windows, refreshes the
    // titles, appends new windows, selects the active one, shows or hides the bar.
    void update();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QMdiSubWindow* windowAt(int tab) const;
    int tabOf(const QMdiSubWindow* window) const;
    void removeClosedWindows(const QList<QMdiSubWindow*>& windows);
    void activateTab(int tab);
    void maximiseTab(int tab);

    QMdiArea* area_;
    bool updating_ = false;
};
