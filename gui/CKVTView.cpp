/*
 * Shows one page in a scroll area, routes right clicks to the page's items and prints the page as
 * a picture. The constructor takes the page and lays it out on the content widget; registered
 * controls go into a map that later turns a clicked widget back into its item. One event filter
 * serves the content, the viewport and every registered control. Each print path first takes a
 * snapshot and then draws that stored image, so the live controls are not painted to the printer.
 */
#include "gui/CKVTView.h"

#include "gui/CellRect.h"
#include "gui/ControlSync.h"
#include "gui/GuiDefinition.h"
#include "gui/GuiItem.h"
#include "gui/GuiPage.h"

#include <QAbstractPrintDialog>
#include <QContextMenuEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

CKVTView::CKVTView(GuiDefinition& definition, QWidget* parent)
    : QScrollArea(parent), page_(definition.takeNextPage()), content_(new QWidget)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidget(content_);
    content_->installEventFilter(this);
    // Right clicks beside the controls arrive here too: they match no item, but still activate the
    // frame.
    viewport()->installEventFilter(this);
    if (page_ != nullptr) {
        setWindowTitle(QString::fromStdString(page_->title));
        layoutPage();
    } else {
        content_->resize(0, 0);
    }
}

CKVTView::~CKVTView() = default;

void CKVTView::layoutPage()
{
    CellRect bounds;
    page_->layout(*this, bounds, true);
    // An empty page keeps the initial right and bottom of 0.
    content_->resize(bounds.right, bounds.bottom);
}

void CKVTView::registerControl(GuiItem* item)
{
    QWidget* control = item->getWnd();
    if (control == nullptr)
        return;
    itemByControl_[control] = item;
    control->installEventFilter(this);
}

GuiItem* CKVTView::itemForControl(const QWidget* control) const
{
    const auto found = itemByControl_.find(control);
    return found == itemByControl_.end() ? nullptr : found->second;
}

bool CKVTView::eventFilter(QObject* watched, QEvent* event)
{
    // Controls never see a right click: the view offers the item's menu on the release, and
    // a control's own menu (the edit box's standard one) is never shown.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: return static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::RightButton)
            break;
        if (auto* widget = qobject_cast<QWidget*>(watched))
            contextMenuAt(widget, mouse->position().toPoint());
        return true;
    }
    // This event can also come from the keyboard's menu key, so that opens no menu either.
    case QEvent::ContextMenu: return true;
    default: break;
    }
    return QScrollArea::eventFilter(watched, event);
}

// Climbs to the nearest enclosing MDI frame; a view outside any frame is left as it is.
void CKVTView::activateFrame()
{
    for (QWidget* ancestor = parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        if (auto* frame = qobject_cast<QMdiSubWindow*>(ancestor)) {
            if (QMdiArea* area = frame->mdiArea())
                area->setActiveSubWindow(frame);
            return;
        }
    }
}

void CKVTView::contextMenuAt(QWidget* control, const QPoint& position)
{
    // Done before the lookup, so a click that finds no item or no menu still brings the view to
    // the front.
    activateFrame();
    GuiItem* item = itemForControl(control);
    if (item == nullptr)
        return;
    if (QMenu* menu = item->getPopupMenu())
        menu->popup(control->mapToGlobal(position));
}

void CKVTView::takeSnapshot()
{
    // The picture shows the values delivered so far, not those of the last screen update.
    ControlSync::syncWaiting();
    // Grabs the viewport, not the content widget, so only the part scrolled into view is in the
    // picture.
    snapshot_ = viewport()->grab().toImage();
}

QRect CKVTView::snapshotTarget(const QSize& snapshot, const QRect& printable)
{
    if (snapshot.width() <= 0 || snapshot.height() <= 0)
        return {};
    const long long width = printable.width();
    // Multiplied before dividing to keep precision, and in 64 bits so that the product cannot
    // overflow an int. An 800 by 600 snapshot on a 2000 wide area becomes 2000 * 600 / 800 = 1500
    // high; the printable height sets no limit.
    const long long height = width * snapshot.height() / snapshot.width();
    return QRect(printable.left(), printable.top(), static_cast<int>(width), static_cast<int>(height));
}

void CKVTView::printSnapshot(QPainter& painter, const QRect& printable) const
{
    if (snapshot_.isNull())
        return;
    painter.drawImage(snapshotTarget(snapshot_.size(), printable), snapshot_);
}

void CKVTView::paintPages(QPrinter* printer)
{
    QPainter painter(printer);
    printSnapshot(painter, QRect(0, 0, printer->width(), printer->height()));
}

void CKVTView::printTo(QPrinter& printer)
{
    takeSnapshot();
    paintPages(&printer);
}

void CKVTView::filePrint()
{
    // Taken before the dialog opens, so time spent in it does not change the values printed.
    takeSnapshot();
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, 1);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, true);
    if (dialog.exec() == QDialog::Accepted)
        paintPages(&printer);
}

void CKVTView::filePrintPreview()
{
    takeSnapshot();
    QPrintPreviewDialog preview(this);
    // The preview may ask for painting repeatedly, for instance after a change of paper; each time
    // the same snapshot is scaled to the printer's current size.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, &CKVTView::paintPages);
    preview.exec();
}
