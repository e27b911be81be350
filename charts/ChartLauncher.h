#pragma once

#include <functional>
#include <string>

class ChartFeed;
class ChartWindow;
class QMdiArea;
class QMdiSubWindow;

// Answers "Chart" in an item's menu: the item joins the chart window that is active, or a new
// chart window opens with it as a child of the MDI area (titled "Chart", "Chart 2", ...).
//
// Threads: GUI thread only.
class ChartLauncher {
  public:
    // Shows a new child window in the area (with its tab).
    using AddChild = std::function<void(QMdiSubWindow*)>;

    ChartLauncher(QMdiArea& area, ChartFeed& feed, AddChild addChild);

    // The window that now charts the item.
    ChartWindow* chart(const std::string& itemId, int index, const std::string& name);

  private:
    ChartWindow* activeChart() const;
    ChartWindow* openChart();

    QMdiArea& area_;
    ChartFeed& feed_;
    AddChild addChild_;
    int opened_ = 0;
};
