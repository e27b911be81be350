#include "app/MdiTabBar.h"

#include <QContextMenuEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>

namespace {
constexpr int maximumTitleLength = 256;

QString tabTitle(const QMdiSubWindow* window)
{
    return window->windowTitle().left(maximumTitleLength);
}
} // namespace

MdiTabBar::MdiTabBar(QMdiArea* area, QWidget* parent) : QTabBar(parent), area_(area)
{
    setObjectName("MdiTabBar");
    setAccessibleName("Windows");
    setDocumentMode(true);
    setExpanding(false);
    setDrawBase(true);
    setVisible(false);
    connect(this, &QTabBar::currentChanged, this, &MdiTabBar::activateTab);
    connect(this, &QTabBar::tabBarDoubleClicked, this, &MdiTabBar::maximiseTab);
    connect(area_, &QMdiArea::subWindowActivated, this, [this] { update(); });
}

QMdiSubWindow* MdiTabBar::windowAt(int tab) const
{
    if (tab < 0 || tab >= count())
        return nullptr;
    return tabData(tab).value<QPointer<QMdiSubWindow>>().data();
}

int MdiTabBar::tabOf(const QMdiSubWindow* window) const
{
    for (int tab = 0; tab < count(); ++tab) {
        if (windowAt(tab) == window)
            return tab;
    }
    return -1;
}

void MdiTabBar::removeClosedWindows(const QList<QMdiSubWindow*>& windows)
{
    for (int tab = count() - 1; tab >= 0; --tab) {
        QMdiSubWindow* window = windowAt(tab);
        if (window == nullptr || !windows.contains(window))
            removeTab(tab);
    }
}

void MdiTabBar::update()
{
    updating_ = true;
    const QList<QMdiSubWindow*> windows = area_->subWindowList(QMdiArea::CreationOrder);
    removeClosedWindows(windows);
    for (QMdiSubWindow* window : windows) {
        const int tab = tabOf(window);
        if (tab >= 0) {
            setTabText(tab, tabTitle(window));
            continue;
        }
        const int added = addTab(tabTitle(window));
        setTabData(added, QVariant::fromValue(QPointer<QMdiSubWindow>(window)));
        setTabToolTip(added, window->windowTitle());
    }
    const int active = tabOf(area_->activeSubWindow());
    if (active >= 0)
        setCurrentIndex(active);
    setVisible(count() >= minimumChildren);
    updating_ = false;
}

void MdiTabBar::activateTab(int tab)
{
    if (updating_)
        return;
    if (QMdiSubWindow* window = windowAt(tab))
        area_->setActiveSubWindow(window);
}

void MdiTabBar::maximiseTab(int tab)
{
    if (QMdiSubWindow* window = windowAt(tab)) {
        area_->setActiveSubWindow(window);
        window->showMaximized();
    }
}

void MdiTabBar::contextMenuEvent(QContextMenuEvent* event)
{
    QMdiSubWindow* window = windowAt(tabAt(event->pos()));
    if (window == nullptr || window->systemMenu() == nullptr)
        return;
    area_->setActiveSubWindow(window);
    window->systemMenu()->exec(event->globalPos());
}
