/*
 * Puts one log panel, owned as a child, into a modeless dialog. Buttons and shortcut end in
 * accept() or reject(), which hide the dialog without deleting it, so the panel and its rows
 * remain for the next show.
 */
#include "tracelog/DebugLogDialog.h"

#include "tracelog/CLogWindowView.h"
#include "tracelog/DialogUnits.h"
#include "tracelog/TraceListBox.h"

#include <QDialogButtonBox>
#include <QShortcut>
#include <QVBoxLayout>

DebugLogDialog::DebugLogDialog(QWidget* parent) : QDialog(parent), view_(new CLogWindowView(this))
{
    setWindowTitle(QStringLiteral("Debug Log"));
    setModal(false);
    view_->list()->setAccessibleName(QStringLiteral("Debug Log"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A shortcut answers by default only in its own window, so this one covers Ctrl+L while the
    // dialog is active.
    auto* toggle = new QShortcut(QKeySequence(QStringLiteral("Ctrl+L")), this);
    connect(toggle, &QShortcut::activated, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view_, 1);
    layout->addWidget(buttons);
    resize(DialogUnits::toPixels(*this, 474, 366));
}

TraceListBox* DebugLogDialog::list() const
{
    return view_->list();
}
