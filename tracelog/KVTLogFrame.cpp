/*
 * Chooses the frame's title bar controls and turns close requests down.
 */
#include "tracelog/KVTLogFrame.h"

#include <QCloseEvent>

KVTLogFrame::KVTLogFrame(QWidget* parent) : QMdiSubWindow(parent)
{
    // CustomizeWindowHint drops the default controls, leaving those listed.
    setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowSystemMenuHint);
}

void KVTLogFrame::closeEvent(QCloseEvent* event)
{
    event->ignore();
}
