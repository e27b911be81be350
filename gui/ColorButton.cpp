#include "gui/ColorButton.h"

#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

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

void ColorButton::setContentAlignment(Qt::Alignment alignment)
{
    contentAlignment_ = alignment;
    update();
}

QRect ColorButton::contentRect() const
{
    const QSize content = sizeHint().boundedTo(size());
    return QStyle::alignedRect(Qt::LeftToRight, contentAlignment_, content, rect());
}

// The background is filled over the whole control (auto-fill); only the box and caption move.
void ColorButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.rect = contentRect();
    painter.drawControl(QStyle::CE_CheckBox, option);
}
