#include "app/CChildFrame.h"

#include "gui/CKVTView.h"
#include "gui/GuiPage.h"

CChildFrame::CChildFrame(GuiDefinition& definition, QWidget* parent)
    : QMdiSubWindow(parent), view_(new CKVTView(definition))
{
    setWidget(view_);
    setAttribute(Qt::WA_DeleteOnClose);
    const QString title = view_->page() != nullptr ? QString::fromStdString(view_->page()->title) : QString();
    setWindowTitle(title.isEmpty() ? QStringLiteral("KVT") : title);
    setAccessibleName(windowTitle());
    resize(view_->scrollSize().grownBy(QMargins(0, 0, 24, 48)).boundedTo(QSize(900, 650)));
}
