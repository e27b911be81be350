/*
 * Paints the program's icons with QPainter at run time, so a QApplication must exist first. Each
 * public method calls one drawing function once per pixel size, which lets Qt pick a drawing made
 * for the size it needs. The drawing functions place shapes as fractions of the size and share no
 * state.
 */
#include "app/AppIcon.h"

#include <QPainter>
#include <QPixmap>

namespace {

QPixmap signalBars(int size)
{
    QPixmap pixmap(size, size);
    // A new QPixmap holds undefined pixels, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0, 90, 160));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
    painter.setBrush(QColor(120, 230, 120));
    const double bar = size / 6.0;
    for (int i = 0; i < 4; ++i) {
        const double height = (i + 1) * size * 0.18;
        // At size 48, bar is 8: the first bar starts at 6.4 and is 8.64 high, the last ends at
        // 40.4.
        painter.drawRect(QRectF(bar * (0.8 + i * 1.15), size * 0.88 - height, bar * 0.8, height));
    }
    return pixmap;
}

QPixmap printerPicture(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QPen(QColor(60, 60, 60), 1));
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(size * 0.25, size * 0.05, size * 0.5, size * 0.4));
    painter.setBrush(QColor(150, 150, 150));
    // Painted between the two sheets, so it covers the upper sheet's bottom edge and the lower
    // sheet covers part of it.
    painter.drawRect(QRectF(size * 0.05, size * 0.4, size * 0.9, size * 0.35));
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(size * 0.25, size * 0.65, size * 0.5, size * 0.3));
    return pixmap;
}

QPixmap recordPicture(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(120, 0, 0), 1));
    painter.setBrush(QColor(220, 30, 30));
    painter.drawEllipse(QRectF(size * 0.15, size * 0.15, size * 0.7, size * 0.7));
    return pixmap;
}

} // namespace

QIcon AppIcon::record()
{
    QIcon icon;
    for (int size : {16, 24, 32})
        icon.addPixmap(recordPicture(size));
    return icon;
}

QIcon AppIcon::make()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64})
        icon.addPixmap(signalBars(size));
    return icon;
}

QIcon AppIcon::printer()
{
    QIcon icon;
    for (int size : {16, 24, 32})
        icon.addPixmap(printerPicture(size));
    return icon;
}
