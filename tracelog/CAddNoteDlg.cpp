/*
 * Builds a one-row prompt for a note, whose buttons end the modal loop. The caller reads the line
 * through text(), which returns it as typed, and applies trimRight() itself.
 */
#include "tracelog/CAddNoteDlg.h"

#include "tracelog/DialogUnits.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

CAddNoteDlg::CAddNoteDlg(QWidget* parent) : QDialog(parent), edit_(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("Add Trace Note"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    edit_->setAccessibleName(QStringLiteral("Note"));
    edit_->setMinimumWidth(DialogUnits::toPixelsX(*this, 323));
    for (QPushButton* button : {ok, cancel})
        button->setMinimumWidth(DialogUnits::toPixelsX(*this, 50));
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(edit_, 1);
    layout->addWidget(ok);
    layout->addWidget(cancel);
}

std::string CAddNoteDlg::text() const
{
    return edit_->text().toStdString();
}

std::string CAddNoteDlg::trimRight(const std::string& text)
{
    // Blanks at the left stay. For "ab  " the last kept character is at index 1, so two characters
    // are copied; an empty or all-blank text has no such character and gives an empty string.
    const std::size_t end = text.find_last_not_of(" \t\r\n\f\v");
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}
