/*
 * Maps a label's two colours onto palette roles and auto-fills its background.
 */
#include "gui/ColorLabel.h"

ColorLabel::ColorLabel(const QString& text, QWidget* parent)
    : ColorControl({{QPalette::WindowText}, {QPalette::Window}}, std::nullopt, text, parent)
{
    setAutoFillBackground(true);
}
