#include "gui/ColorButton.h"

#include "gui/ColorNames.h"

ColorButton::ColorButton(const QString& caption, QWidget* parent)
    : QCheckBox(caption, parent), textColor_(RGB(0, 0, 0)),
      backgroundColor_(ColorNames::fromQColor(palette().color(QPalette::Button)))
{
    setAutoFillBackground(true);
    applyColours();
}

void ColorButton::setTextColor(COLORREF colour)
{
    textColor_ = colour;
    applyColours();
}

void ColorButton::setBackgroundColor(COLORREF colour)
{
    backgroundColor_ = colour;
    applyColours();
}

void ColorButton::nextCheckState()
{
    // The box mirrors a delivered value; the user cannot change it.
}

void ColorButton::applyColours()
{
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, ColorNames::toQColor(textColor_));
    colours.setColor(QPalette::ButtonText, ColorNames::toQColor(textColor_));
    // A button fills its background with the Button role; Window covers styles that use it.
    colours.setColor(QPalette::Button, ColorNames::toQColor(backgroundColor_));
    colours.setColor(QPalette::Window, ColorNames::toQColor(backgroundColor_));
    setPalette(colours);
    update();
}
