#include "gui/ColorText.h"

ColorText::ColorText(QWidget* parent)
    : ColorControl({{QPalette::Text}, {QPalette::Base}}, RGB(255, 255, 255), parent)
{
    setReadOnly(true);
    setFrame(true);
    // Right clicks belong to the page view, which offers the item's own menu.
    setContextMenuPolicy(Qt::NoContextMenu);
}

void ColorText::setHistoryToggle(std::function<void()> toggle)
{
    historyToggle_ = std::move(toggle);
}

bool ColorText::handleCommand(int commandId)
{
    if (commandId != ADD_TO_HISTORY_COMMAND)
        return false;
    if (historyToggle_)
        historyToggle_();
    return true;
}
