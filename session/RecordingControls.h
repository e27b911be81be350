#pragma once

#include "session/SessionRecorder.h"
#include "session/SessionSetup.h"

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QIcon;
class QLabel;
class QMainWindow;
class QMenu;
class QStatusBar;
class QTimer;
class QToolBar;

// The user's side of session recording: File > Record Session... (a check-style entry that
// asks for a new file, or ends the recording), the same entry on the toolbar, and a status-bar
// pane with the elapsed time and the rows written while a recording runs. A recording that
// stops on its own (the disk is full) is reported once with a message box and in the History.
// The facts of the session come from `sessionSetup`, asked at the start of every recording.
//
// Threads: GUI thread only.
class RecordingControls : public QObject {
  public:
    RecordingControls(QMainWindow* frame, QMenu* fileMenu, QToolBar* toolBar, QStatusBar* statusBar,
                      const QIcon& icon, std::function<SessionSetup()> sessionSetup);
    ~RecordingControls() override;

    // Starts recording into path; a file that cannot be made is reported. True when recording.
    bool startRecording(const QString& path);
    void stopRecording();
    // Starts the recording that a "RecordFile" pattern asks for, if it is not empty.
    void startFromPattern(const std::string& pattern);

    bool isRecording() const { return recorder_.isRecording(); }
    const SessionRecorder& recorder() const { return recorder_; }
    QAction* action() const { return action_; }
    QLabel* statusPane() const { return statusPane_; }
    // The text the status pane shows now (also while it is hidden).
    QString statusText() const;

  private:
    void toggled(bool on);
    void askForFileAndStart();
    void refresh();
    void reportFailure();
    void showChecked(bool on);

    QMainWindow* frame_;
    std::function<SessionSetup()> sessionSetup_;
    SessionRecorder recorder_;
    QAction* action_;
    QLabel* statusPane_;
    QTimer* refreshTimer_;
    bool running_ = false; // a recording was started and not yet seen to end
};
