/*
 * Copies the top-level rows of an item model to a text file opened for appending, first those
 * already present and then each inserted range, through one shared write path.
 */
#include "app/HistoryMirror.h"

#include <QAbstractItemModel>

#include <cstdlib>

HistoryMirror::HistoryMirror(QAbstractItemModel* model, QObject* parent) : QObject(parent), model_(model)
{
    const char* fileName = std::getenv(kVariableName);
    if (model_ == nullptr || fileName == nullptr || *fileName == '\0')
        return;
    file_ = std::fopen(fileName, "ae");
    if (file_ == nullptr)
        return;
    // Rows present before the connection are written here; an empty model gives last = -1, so the
    // loop writes none.
    writeRows(QModelIndex(), 0, model_->rowCount() - 1);
    connect(model_, &QAbstractItemModel::rowsInserted, this, &HistoryMirror::writeRows);
}

HistoryMirror::~HistoryMirror()
{
    if (file_ != nullptr)
        std::fclose(file_);
}

void HistoryMirror::writeRows(const QModelIndex& parent, int first, int last)
{
    // Only top-level rows count; inserted children are skipped.
    if (parent.isValid())
        return;
    for (int row = first; row <= last; ++row) {
        const QByteArray text = model_->index(row, 0).data(Qt::DisplayRole).toString().toUtf8();
        std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), file_);
        std::fputc('\n', file_);
    }
    // Flushed per burst so that a watcher sees each row as soon as the window shows it.
    std::fflush(file_);
}
