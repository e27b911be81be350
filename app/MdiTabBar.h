#pragma once

#include <QHash>
#include <QTabBar>

class QMdiArea;
class QMdiSubWindow;

// One tab per MDI child window, above the MDI area: the active child's tab is selected, a click
// activates a child, a double click maximises it, the context menu is the child's system menu.
// Hidden while there are fewer than kMinimumChildren children.
//
// The upkeep is proportional to the change: each child's tab is found through a map, an
// activation only moves the selection, a title change only sets that tab's text, so a
// thousand pages cost no more per event than three. Tab texts are cut to
// kMaximumTabTextLength characters; the windows keep their whole titles. GUI thread only.
class MdiTabBar : public QTabBar {
  public:
    static constexpr int kMinimumChildren = 1;
    static constexpr int kMaximumTabTextLength = 256;

    MdiTabBar(QMdiArea* area, QWidget* parent);

    // Appends the tab of a child window of the area; from then on its title changes, its
    // activation and its closing keep the tab current. Adding a window twice changes nothing.
    void addWindow(QMdiSubWindow* window);
    // The same for many windows at once: the bar stays hidden meanwhile, so it lays its tabs
    // out once when it shows again instead of once per added tab.
    void addWindows(const QList<QMdiSubWindow*>& windows);

    QMdiSubWindow* windowAt(int tab) const;
    // The tab of the window, or -1.
    int tabOf(const QMdiSubWindow* window) const;
    // The title cut to kMaximumTabTextLength characters, ending in an ellipsis when cut.
    static QString tabTextFor(const QString& title);

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    // While addWindows() fills the hidden bar, every size is a placeholder: QTabBar lays out
    // all its tabs after each insertion, and only the layout after the last one is kept.
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;

  private:
    void refreshTitle(QMdiSubWindow* window);
    void removeWindow(const QObject* window);
    void selectWindow(const QMdiSubWindow* window);
    void updateVisibility();
    void activateTab(int tab);
    void maximiseTab(int tab);

    QMdiArea* area_;
    QHash<const QObject*, int> tabIndex_; // child window -> its tab
    bool updating_ = false;               // set while the bar changes its own selection
    bool addingMany_ = false;             // set while addWindows() fills the hidden bar
};
