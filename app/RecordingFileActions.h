#pragma once

#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QWidget;

// File > Open Recording... and File > Export Recording...
//
// Opening a recording starts a second KVT (this same program) that replays the file, in the
// same working directory, so the running session goes on undisturbed. Exporting writes a
// recording as long CSV, wide CSV or JSON Lines, chosen by the file type in the save dialog.
//
// Threads: GUI thread only.
class RecordingFileActions : public QObject {
  public:
    enum class ExportFormat { LongCsv, WideCsv, JsonLines };

    // Adds the two entries to the file menu before `before`.
    RecordingFileActions(QWidget* frame, QMenu* fileMenu, QAction* before);

    QAction* openAction() const { return open_; }
    QAction* exportAction() const { return export_; }

    // Starts `program --replay recording` detached in workingDirectory; the process id on
    // success, 0 when it cannot be started.
    static qint64 launchReplay(const QString& program, const QString& recording,
                               const QString& workingDirectory);
    // Exports the recording into output; an empty text when done, else what went wrong.
    static QString exportRecording(const QString& recording, const QString& output, ExportFormat format);

  private:
    void openRecording();
    void exportChosenRecording();

    QWidget* frame_;
    QAction* open_;
    QAction* export_;
};
