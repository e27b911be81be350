#include "gui/ColorLabel.h"

#include "gui/ColorNames.h"

ColorLabel::ColorLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent), textColor_(RGB(0, 0, 0)),
      backgroundColor_(ColorNames::fromQColor(palette().color(QPalette::Button)))
{
    setAutoFillBackground(true);
    applyColours();
}

void ColorLabel::setTextColor(COLORREF colour)
{
    textColor_ = colour;
    applyColours();
}

void ColorLabel::setBackgroundColor(COLORREF colour)
{
    backgroundColor_ = colour;
    applyColours();
}

void ColorLabel::applyColours()
{
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, ColorNames::toQColor(textColor_));
    colours.setColor(QPalette::Window, ColorNames::toQColor(backgroundColor_));
    setPalette(colours);
    update();
}
