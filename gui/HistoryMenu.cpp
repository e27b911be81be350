/*
 * Serves one lazily built context menu to all text items by remembering which item asked last.
 * forItem records the item and its box before handing out the menu, and the entries look that
 * state up when clicked, so forItem must be called for each item just before its menu is shown.
 */
#include "gui/HistoryMenu.h"

#include "gui/ColorText.h"
#include "gui/TextItem.h"

#include <QMenu>
#include <QPointer>

namespace {

struct SharedMenu {
    QMenu* menu = nullptr;
    QAction* entry = nullptr;
    QAction* chart = nullptr;
    QPointer<ColorText> owner;     // the box whose item asked last
    TextItem* ownerItem = nullptr; // valid while owner lives: the box belongs to the item
    HistoryMenu::ChartHandler chartHandler;
};

SharedMenu& sharedMenu()
{
    static SharedMenu shared;
    return shared;
}

void chartOwner()
{
    SharedMenu& current = sharedMenu();
    // The box is tested first: QPointer turns null when the box is destroyed, and ownerItem may be
    // used only while the box lives.
    if (current.owner != nullptr && current.ownerItem != nullptr && current.chartHandler)
        current.chartHandler(*current.ownerItem);
}

void makeMenu(SharedMenu& shared)
{
    // Kept for the whole run, like the items that use it.
    shared.menu = new QMenu;
    shared.entry = shared.menu->addAction(QStringLiteral("add to history"));
    shared.entry->setCheckable(true);
    shared.entry->setData(HistoryMenu::ADD_TO_HISTORY_COMMAND);
    // Captures nothing and reads the shared state at click time, so the command reaches the latest
    // requester, not the item for which the menu was built.
    QObject::connect(shared.entry, &QAction::triggered, shared.menu, [] {
        SharedMenu& current = sharedMenu();
        if (current.owner != nullptr)
            current.owner->handleCommand(current.entry->data().toInt());
    });
    shared.chart = shared.menu->addAction(QStringLiteral("Chart"));
    shared.chart->setData(HistoryMenu::CHART_COMMAND);
    // A handler may have been installed before the menu existed; setChartHandler had no entry to
    // enable then.
    shared.chart->setEnabled(static_cast<bool>(shared.chartHandler));
    QObject::connect(shared.chart, &QAction::triggered, shared.menu, [] { chartOwner(); });
}

} // namespace

QMenu* HistoryMenu::forItem(TextItem& item)
{
    SharedMenu& shared = sharedMenu();
    if (shared.menu == nullptr)
        makeMenu(shared);
    // setChecked does not emit triggered, so matching the tick to the item sends no command.
    shared.entry->setChecked(item.addToHistory());
    shared.owner = item.edit();
    shared.ownerItem = &item;
    return shared.menu;
}

QAction* HistoryMenu::entry()
{
    return sharedMenu().entry;
}

QAction* HistoryMenu::chartEntry()
{
    return sharedMenu().chart;
}

void HistoryMenu::setChartHandler(ChartHandler handler)
{
    SharedMenu& shared = sharedMenu();
    shared.chartHandler = std::move(handler);
    if (shared.chart != nullptr)
        shared.chart->setEnabled(static_cast<bool>(shared.chartHandler));
}
