/*
 * Keeps a tab bar and an MDI area in step in both directions. A tab the user picks activates its
 * window, and a window the area activates selects its tab; updating_ blocks the first path while
 * the bar changes itself, so the two do not feed each other. tabIndex_ finds a window's tab and
 * the QPointer stored in the tab leads back, so both have to change together.
 */
#include "app/MdiTabBar.h"

#include <QContextMenuEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>

namespace {
// A tool tip shows the title in full up to this length; beyond, cut like the tab text.
constexpr int kMaximumToolTipLength = 4096;

QString cutWithEllipsis(const QString& text, int maximumLength)
{
    if (text.size() <= maximumLength)
        return text;
    // Leaves room for the ellipsis: with a maximum of 256, a 300-unit title keeps 255 units, or
    // 254 when the last one would be the first half of a surrogate pair. The maximum must be at
    // least 2, since kept - 1 is used as an index.
    qsizetype kept = maximumLength - 1;
    if (text.at(kept - 1).isHighSurrogate())
        --kept; // never split a character in two
    return text.left(kept) + QChar(0x2026);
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
    connect(area_, &QMdiArea::subWindowActivated, this, &MdiTabBar::selectWindow);
}

QString MdiTabBar::tabTextFor(const QString& title)
{
    return cutWithEllipsis(title, kMaximumTabTextLength);
}

QMdiSubWindow* MdiTabBar::windowAt(int tab) const
{
    if (tab < 0 || tab >= count())
        return nullptr;
    return tabData(tab).value<QPointer<QMdiSubWindow>>().data();
}

int MdiTabBar::tabOf(const QMdiSubWindow* window) const
{
    return tabIndex_.value(window, -1);
}

void MdiTabBar::addWindow(QMdiSubWindow* window)
{
    if (window == nullptr || tabIndex_.contains(window))
        return;
    // The first tab added to an empty bar becomes current and emits currentChanged; the flag keeps
    // that from activating its window.
    updating_ = true;
    // QTabBar lays out all its tabs on every insertion; while many are added the texts come
    // afterwards and the sizes are placeholders, so those layouts measure nothing.
    const int tab = addTab(addingMany_ ? QString() : tabTextFor(window->windowTitle()));
    setTabData(tab, QVariant::fromValue(QPointer<QMdiSubWindow>(window)));
    setTabToolTip(tab, cutWithEllipsis(window->windowTitle(), kMaximumToolTipLength));
    tabIndex_.insert(window, tab);
    connect(window, &QWidget::windowTitleChanged, this, [this, window] { refreshTitle(window); });
    // When destroyed arrives only the QObject part is left, so removeWindow() uses the pointer
    // purely as a map key.
    connect(window, &QObject::destroyed, this, &MdiTabBar::removeWindow);
    if (area_->activeSubWindow() == window)
        setCurrentIndex(tab);
    updating_ = false;
    updateVisibility();
}

void MdiTabBar::addWindows(const QList<QMdiSubWindow*>& windows)
{
    addingMany_ = true;
    setVisible(false);
    for (QMdiSubWindow* window : windows)
        addWindow(window);
    for (QMdiSubWindow* window : windows)
        if (const int tab = tabOf(window); tab >= 0 && tabText(tab).isEmpty())
            setTabText(tab, tabTextFor(window->windowTitle()));
    // Cleared before updateVisibility(), which returns early while it is set and would leave the
    // bar hidden.
    addingMany_ = false;
    updateVisibility();
}

QSize MdiTabBar::tabSizeHint(int index) const
{
    return addingMany_ ? QSize(1, 1) : QTabBar::tabSizeHint(index);
}

QSize MdiTabBar::minimumTabSizeHint(int index) const
{
    return addingMany_ ? QSize(1, 1) : QTabBar::minimumTabSizeHint(index);
}

void MdiTabBar::refreshTitle(QMdiSubWindow* window)
{
    const int tab = tabOf(window);
    if (tab < 0)
        return;
    const QString text = tabTextFor(window->windowTitle());
    if (tabText(tab) != text)
        setTabText(tab, text);
    setTabToolTip(tab, cutWithEllipsis(window->windowTitle(), kMaximumToolTipLength));
}

// Closing is rare, so only here do the tabs after the closed one get their new indexes.
void MdiTabBar::removeWindow(const QObject* window)
{
    const int tab = tabIndex_.value(window, -1);
    if (tab < 0)
        return;
    tabIndex_.remove(window);
    updating_ = true;
    removeTab(tab);
    // Closing tab 1 of tabs 0 to 3 moves tabs 2 and 3 to 1 and 2; insert overwrites their old
    // entries.
    for (int later = tab; later < count(); ++later)
        tabIndex_.insert(windowAt(later), later);
    // removeTab() picks a new current tab by itself, so the area's active window is selected
    // again.
    selectWindow(area_->activeSubWindow());
    updating_ = false;
    updateVisibility();
}

void MdiTabBar::selectWindow(const QMdiSubWindow* window)
{
    const int tab = tabOf(window);
    if (tab < 0 || tab == currentIndex())
        return;
    // Restored, not cleared, because removeWindow() calls this with the flag already set.
    const bool wasUpdating = updating_;
    updating_ = true;
    setCurrentIndex(tab);
    updating_ = wasUpdating;
}

void MdiTabBar::updateVisibility()
{
    if (addingMany_)
        return;
    const bool shown = count() >= kMinimumChildren;
    // isHidden() reflects the bar's own setting, whereas isVisible() is also false while a parent
    // is not shown.
    if (isHidden() == shown)
        setVisible(shown);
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
    // Away from the tabs tabAt() gives -1, which windowAt() turns into null.
    QMdiSubWindow* window = windowAt(tabAt(event->pos()));
    if (window == nullptr || window->systemMenu() == nullptr)
        return;
    area_->setActiveSubWindow(window);
    window->systemMenu()->exec(event->globalPos());
}
