#include "gui/ColorText.h"

#include "gui/ColorNames.h"

ColorText::ColorText(QWidget* parent)
    : QLineEdit(parent), textColor_(RGB(0, 0, 0)), backgroundColor_(RGB(255, 255, 255))
{
    setReadOnly(true);
    setFrame(true);
    // Right clicks belong to the page view, which offers the item's own menu.
    setContextMenuPolicy(Qt::NoContextMenu);
    applyColours();
}

void ColorText::setTextColor(COLORREF colour)
{
    textColor_ = colour;
    applyColours();
}

void ColorText::setBackgroundColor(COLORREF colour)
{
    backgroundColor_ = colour;
    applyColours();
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

void ColorText::applyColours()
{
    QPalette colours = palette();
    colours.setColor(QPalette::Text, ColorNames::toQColor(textColor_));
    colours.setColor(QPalette::Base, ColorNames::toQColor(backgroundColor_));
    setPalette(colours);
    update();
}
