#pragma once

#include <QObject>

#include <cstdio>
#include <string>

class QAbstractItemModel;
class QModelIndex;

// A diagnostic for people and scripts watching a running KVT: when the environment variable
// KVT_HISTORY_MIRROR names a file, every row that arrives in the History window is also
// appended to that file, one line each, as it is shown. Nothing else changes; without the
// variable nothing is written. The History window's own "Save to File" asks for a file name
// and so cannot be used unattended.
//
// Threads: GUI thread only (it follows the History list's model).
class HistoryMirror : public QObject {
  public:
    static constexpr const char* kVariableName = "KVT_HISTORY_MIRROR";

    // Starts mirroring the rows of `model` to the file named by the variable, if it is set and
    // the file can be opened for appending; otherwise the mirror stays idle.
    HistoryMirror(QAbstractItemModel* model, QObject* parent = nullptr);
    ~HistoryMirror() override;
    HistoryMirror(const HistoryMirror&) = delete;
    HistoryMirror& operator=(const HistoryMirror&) = delete;

    bool isActive() const { return file_ != nullptr; }

  private:
    void writeRows(const QModelIndex& parent, int first, int last);

    QAbstractItemModel* model_;
    std::FILE* file_ = nullptr;
};
