#include "gui/ColorGroupBox.h"

#include <QPainter>
#include <QStyleOptionGroupBox>

ColorGroupBox::ColorGroupBox(const QString& title, QWidget* parent)
    : ColorControl({{QPalette::WindowText}, {QPalette::Window}}, std::nullopt, title, parent)
{
}

// Styles shade the inside of a group box; the frame is painted here so that the whole control
// shows exactly its background colour, with a plain border and the title in the text colour.
void ColorGroupBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ColorNames::toQColor(backgroundColor()));

    QStyleOptionGroupBox option;
    initStyleOption(&option);
    const QRect frame = style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, this);
    const QRect label = style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    if (!title().isEmpty()) {
        // The title interrupts the border line.
        painter.fillRect(label.adjusted(-2, 0, 2, 0), ColorNames::toQColor(backgroundColor()));
        painter.setPen(ColorNames::toQColor(textColor()));
        painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, title());
    }
}
