/*
 * Builds the window around two actions that the buttons and the table's context menu share, so
 * every way in runs the same slot. The table shows the model directly, while Copy and Export CSV
 * read the model again when they are triggered. Copy builds its text from displayText() and so
 * matches the table; the export leaves the format to CellWatchCsvWriter.
 */
#include "watch/qt/CellWatchWindow.h"

#include "watch/qt/CellWatchAlertModel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kTitle = QStringLiteral("Cell Watch");

// Works on its own copy of the text and replaces one character by one space, so a CRLF pair
// becomes two spaces.
QString tabSeparatedCell(QString text)
{
    for (QChar& character : text) {
        if (character == u'\t' || character == u'\r' || character == u'\n')
            character = u' ';
    }
    return text;
}

QPushButton* buttonFor(QAction* action)
{
    // Created without a parent: the layout in createButtonBar() hands it to the bar, which then
    // owns it. The text is read once, so a later change to the action's text does not reach the
    // button.
    auto* button = new QPushButton(action->text());
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    return button;
}

} // namespace

CellWatchWindow::CellWatchWindow(CellWatchAlertModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setWindowTitle(kTitle);
    // The actions come first, because the table and the button bar both use them.
    createActions();
    createTable();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(createButtonBar());
    layout->addWidget(table_);
}

void CellWatchWindow::createActions()
{
    copyAction_ = new QAction(QStringLiteral("Copy"), this);
    copyAction_->setShortcut(QKeySequence::Copy);
    // Bound to this window only, so that Ctrl+C in another MDI child copies there.
    copyAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copyAction_, &QAction::triggered, this, &CellWatchWindow::copySelectedRows);
    // A shortcut works only through a widget that holds its action; on the window it also covers
    // the buttons.
    addAction(copyAction_);

    exportCsvAction_ = new QAction(QStringLiteral("Export CSV..."), this);
    connect(exportCsvAction_, &QAction::triggered, this, &CellWatchWindow::exportCsvWithDialog);
}

void CellWatchWindow::createTable()
{
    table_ = new QTableView(this);
    table_->setAccessibleName(kTitle);
    // The view does not take ownership of the model. This call also sets up the selection model
    // that rowsToCopy() reads.
    table_->setModel(&model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    QHeaderView* header = table_->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setStretchLastSection(true);
    // This policy builds the menu from the table's own actions, so both are added to the table as
    // well.
    table_->setContextMenuPolicy(Qt::ActionsContextMenu);
    table_->addAction(copyAction_);
    table_->addAction(exportCsvAction_);
}

QWidget* CellWatchWindow::createButtonBar()
{
    auto* bar = new QWidget(this);
    auto* layout = new QHBoxLayout(bar);
    layout->addWidget(buttonFor(copyAction_));
    layout->addWidget(buttonFor(exportCsvAction_));
    layout->addStretch();
    return bar;
}

QList<int> CellWatchWindow::rowsToCopy() const
{
    QList<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        rows.append(index.row());
    // No selection stands for all rows; with an empty model the list stays empty and Copy yields
    // just the titles.
    if (rows.isEmpty()) {
        for (int row = 0; row < model_.rowCount(); ++row)
            rows.append(row);
    }
    // The selection may list rows in the order they were picked, such as 5 before 2; sorting
    // restores the table's order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

QString CellWatchWindow::selectedRowsText() const
{
    QStringList cells;
    for (int column = 0; column < CellWatchAlertModel::ColumnCount; ++column)
        cells.append(CellWatchAlertModel::columnTitle(column));
    QString text = cells.join(u'\t') + u'\n';
    for (int row : rowsToCopy()) {
        cells.clear();
        for (int column = 0; column < CellWatchAlertModel::ColumnCount; ++column)
            cells.append(tabSeparatedCell(model_.displayText(row, column)));
        text += cells.join(u'\t') + u'\n';
    }
    return text;
}

void CellWatchWindow::copySelectedRows()
{
    QApplication::clipboard()->setText(selectedRowsText());
}

void CellWatchWindow::exportCsvWithDialog()
{
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Export CSV"), QStringLiteral("cellwatch.csv"),
                                     QStringLiteral("CSV files (*.csv)"));
    // The path is empty when the user cancels the dialog, and then nothing is written.
    if (!path.isEmpty())
        exportCsv(path);
}

CellWatchCsvWriter::Result CellWatchWindow::exportCsv(const QString& path)
{
    CellWatchCsvWriter::Result result = CellWatchCsvWriter::write(model_, path);
    // Path and reason go into a single arg() call, so a "%2" within the path is not mistaken for
    // the second marker. The result is returned as well, for callers that need the outcome.
    if (!result.ok)
        QMessageBox::warning(
            this, QStringLiteral("KVT"),
            QStringLiteral("Could not export the cell watch alerts to %1: %2").arg(path, result.error));
    return result;
}
