#include "gui/ColorButton.h"

// A button fills its background with the Button role; Window covers styles that use it.
ColorButton::ColorButton(const QString& caption, QWidget* parent)
    : ColorControl({{QPalette::WindowText, QPalette::ButtonText}, {QPalette::Button, QPalette::Window}},
                   std::nullopt, caption, parent)
{
    setAutoFillBackground(true);
}

void ColorButton::nextCheckState()
{
    // The box mirrors a delivered value; the user cannot change it.
}
