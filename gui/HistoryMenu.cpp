#include "gui/HistoryMenu.h"

#include "gui/ColorText.h"
#include "gui/TextItem.h"

#include <QMenu>
#include <QPointer>

namespace {

struct SharedMenu {
    QMenu* menu = nullptr;
    QAction* entry = nullptr;
    QPointer<ColorText> owner; // the box whose item asked last
};

SharedMenu& sharedMenu()
{
    static SharedMenu shared;
    return shared;
}

void makeMenu(SharedMenu& shared)
{
    // Kept for the whole run, like the items that use it.
    shared.menu = new QMenu;
    shared.entry = shared.menu->addAction(QStringLiteral("add to history"));
    shared.entry->setCheckable(true);
    shared.entry->setData(HistoryMenu::ADD_TO_HISTORY_COMMAND);
    QObject::connect(shared.entry, &QAction::triggered, shared.menu, [] {
        SharedMenu& current = sharedMenu();
        if (current.owner != nullptr)
            current.owner->handleCommand(current.entry->data().toInt());
    });
}

} // namespace

QMenu* HistoryMenu::forItem(TextItem& item)
{
    SharedMenu& shared = sharedMenu();
    if (shared.menu == nullptr)
        makeMenu(shared);
    shared.entry->setChecked(item.addToHistory());
    shared.owner = item.edit();
    return shared.menu;
}

QAction* HistoryMenu::entry()
{
    return sharedMenu().entry;
}
