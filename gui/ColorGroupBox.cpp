#include "gui/ColorGroupBox.h"

#include "gui/ColorNames.h"

#include <QPainter>
#include <QStyleOptionGroupBox>

ColorGroupBox::ColorGroupBox(const QString& title, QWidget* parent)
    : QGroupBox(title, parent), textColor_(RGB(0, 0, 0)),
      backgroundColor_(ColorNames::fromQColor(palette().color(QPalette::Button)))
{
    applyColours();
}

void ColorGroupBox::setTextColor(COLORREF colour)
{
    textColor_ = colour;
    applyColours();
}

void ColorGroupBox::setBackgroundColor(COLORREF colour)
{
    backgroundColor_ = colour;
    applyColours();
}

void ColorGroupBox::applyColours()
{
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, ColorNames::toQColor(textColor_));
    colours.setColor(QPalette::Window, ColorNames::toQColor(backgroundColor_));
    setPalette(colours);
    update();
}

// Styles shade the inside of a group box; the frame is painted here so that the whole control
// shows exactly its background colour, with a plain border and the title in the text colour.
void ColorGroupBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ColorNames::toQColor(backgroundColor_));

    QStyleOptionGroupBox option;
    initStyleOption(&option);
    const QRect frame = style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                QStyle::SC_GroupBoxFrame, this);
    const QRect label = style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                QStyle::SC_GroupBoxLabel, this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    if (!title().isEmpty()) {
        // The title interrupts the border line.
        painter.fillRect(label.adjusted(-2, 0, 2, 0), ColorNames::toQColor(backgroundColor_));
        painter.setPen(ColorNames::toQColor(textColor_));
        painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, title());
    }
}
