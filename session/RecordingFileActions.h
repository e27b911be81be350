#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <thread>

class QAction;
class QMenu;
class QWidget;

// File > Open Recording... and File > Export Recording...
//
// Opening a recording starts a second KVT (this same program) that replays the file, in the
// same working directory, so the running session goes on undisturbed; the environment
// variables that belong to the running session alone are not passed on. Exporting writes a
// recording as long CSV, wide CSV or JSON Lines, or its route as GeoJSON, KML or GPX (coloured
// by an item the user may name), chosen by the file type in the save dialog, on a thread of its
// own so that the window stays responsive; a message box on the GUI thread
// then says how it ended.
//
// Threads: GUI thread only (the export thread only runs exportRecording() and posts its result).
class RecordingFileActions : public QObject {
  public:
    enum class ExportFormat { LongCsv, WideCsv, JsonLines, GeoJson, Kml, Gpx };

    // Adds the two entries to the file menu before `before`. A replay started from the menu
    // runs without the environment variables named in sessionVariables.
    RecordingFileActions(QWidget* frame, QMenu* fileMenu, QAction* before, QStringList sessionVariables);

    QAction* openAction() const { return open_; }
    QAction* exportAction() const { return export_; }

    // Starts `program --replay recording` detached in workingDirectory, with this process's
    // environment less the variables in withoutVariables; the process id on success, 0 when
    // it cannot be started.
    static qint64 launchReplay(const QString& program, const QString& recording,
                               const QString& workingDirectory, const QStringList& withoutVariables);
    // Exports the recording into output; an empty text when done, else what went wrong.
    // colourBy: for a route, the item ("id" or "id#index") whose values and colours it carries;
    // empty for the track alone.
    static QString exportRecording(const QString& recording, const QString& output, ExportFormat format,
                                   const QString& colourBy = {});
    // Starts exportRecording() on the export thread and returns at once; false while an export
    // runs. When it ends a message box says how, and isExporting() turns false.
    bool startExport(const QString& recording, const QString& output, ExportFormat format,
                     const QString& colourBy = {});
    static bool isRoute(ExportFormat format);
    bool isExporting() const { return exporting_; }

    ~RecordingFileActions() override;

  private:
    void openRecording();
    void exportChosenRecording();
    void exportEnded(const QString& recording, const QString& output, const QString& failure);

    QWidget* frame_;
    QStringList sessionVariables_;
    QAction* open_;
    QAction* export_;
    std::thread exportThread_;
    bool exporting_ = false;
};
