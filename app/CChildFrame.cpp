#include "app/CChildFrame.h"

#include "app/MdiTabBar.h"
#include "gui/CKVTView.h"
#include "gui/GuiPage.h"

CChildFrame::CChildFrame(GuiDefinition& definition, QWidget* parent)
    : QMdiSubWindow(parent), view_(new CKVTView(definition))
{
    setWidget(view_);
    setAttribute(Qt::WA_DeleteOnClose);
    const QString title = view_->page() != nullptr ? QString::fromStdString(view_->page()->title) : QString();
    // The frame shows at most what its tab shows: the frame elides its title again on every
    // change of its geometry, at a cost that grows with the title. The name keeps all of it.
    setWindowTitle(title.isEmpty() ? QStringLiteral("KVT") : MdiTabBar::tabTextFor(title));
    setAccessibleName(title.isEmpty() ? QStringLiteral("KVT") : title);
    resize(view_->scrollSize().grownBy(QMargins(0, 0, 24, 48)).boundedTo(QSize(900, 650)));
}
