/*
 * Routes an item to the active chart, or to a newly built one when the active child is not a
 * chart. A new window is placed in the area before chart() adds the series to it.
 */
#include "charts/ChartLauncher.h"

#include "charts/ChartWindow.h"

#include <QMdiArea>
#include <QMdiSubWindow>

ChartLauncher::ChartLauncher(QMdiArea& area, ChartFeed& feed, AddChild addChild)
    : area_(area), feed_(feed), addChild_(std::move(addChild))
{
}

ChartWindow* ChartLauncher::chart(const std::string& itemId, int index, const std::string& name)
{
    ChartWindow* window = activeChart();
    if (window == nullptr)
        window = openChart();
    window->addSeries(itemId, index, name);
    return window;
}

ChartWindow* ChartLauncher::activeChart() const
{
    QMdiSubWindow* active = area_.activeSubWindow();
    // qobject_cast gives null for another kind of child, so both cases lead chart() to open a
    // window.
    return active != nullptr ? qobject_cast<ChartWindow*>(active->widget()) : nullptr;
}

ChartWindow* ChartLauncher::openChart()
{
    ++opened_;
    auto* window = new ChartWindow(feed_);
    const QString title = opened_ == 1 ? QStringLiteral("Chart") : QStringLiteral("Chart %1").arg(opened_);
    window->setWindowTitle(title);
    auto* frame = new QMdiSubWindow;
    frame->setWidget(window);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setWindowTitle(title);
    frame->resize(720, 420);
    if (addChild_)
        addChild_(frame);
    else
        area_.addSubWindow(frame)->show();
    // The next chart() call then finds this window active and joins it.
    area_.setActiveSubWindow(frame);
    return window;
}
