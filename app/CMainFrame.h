#pragma once

#include <QMainWindow>

#include <memory>

class CellWatchAlertModel;
class MdiTabBar;
class PositionSource;
class RecordingControls;
class RecordingFileActions;
class ReplayBar;
class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;

// The main window: menus, toolbar (Print, About), status bar, the tab bar above the MDI area.
//
// Closing takes two steps so that nothing the backend is doing is cut off: the first close
// stops the channel thread and keeps the window open (wait cursor); the thread's finished
// signal closes the window again once the thread has run its exit step. The position source,
// when there is one, stops in the first step: its thread ends at once. GUI thread only.
class CMainFrame : public QMainWindow {
  public:
    CMainFrame();
    ~CMainFrame() override;

    QMdiArea* mdiArea() const { return mdiArea_; }
    MdiTabBar* tabBar() const { return tabBar_; }
    // Adds a child window to the MDI area and to the tab bar.
    void addChildWindow(QMdiSubWindow* window);
    void addChildWindows(const QList<QMdiSubWindow*>& windows);
    bool isClosing() const { return closing_; }
    RecordingControls* recordingControls() const { return recordingControls_; }
    RecordingFileActions* recordingFileActions() const { return recordingFileActions_; }
    // Adds the replay bar, for a KVT that replays a recording; null until then.
    void showReplayBar();
    ReplayBar* replayBar() const { return replayBar_; }
    // Window placement from the user's profile (QSettings), saved again when the window closes.
    void restoreFromProfile();
    // Keeps the running position source until the window closes.
    void adoptPositionSource(std::unique_ptr<PositionSource> source);
    // Adds "Cell Watch" to the View menu and the toolbar: it opens (or brings forward) the
    // window of the cell watch's alerts. The model must live as long as the frame.
    void addCellWatch(CellWatchAlertModel& alerts);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void createActions();
    void createMenus();
    void createToolBar();
    void createStatusBar();
    void updateMenus();
    // The frame's title: "KVT" alone, with " - " and the active child's title while that
    // child is restored, or with " - [title]" while it is maximised.
    QString frameTitle() const;
    // Sets the title at the next turn, after Qt's own title change for a maximised child.
    void scheduleTitleUpdate();
    void printActiveWindow();
    void showAbout();
    void toggleLogger();
    void saveToProfile() const;
    void showCellWatch(CellWatchAlertModel& alerts);

    QMdiArea* mdiArea_;
    MdiTabBar* tabBar_;
    QToolBar* toolBar_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QMdiSubWindow* cellWatchWindow_ = nullptr; // while it is open
    RecordingControls* recordingControls_ = nullptr;
    RecordingFileActions* recordingFileActions_ = nullptr;
    ReplayBar* replayBar_ = nullptr;
    QAction* printAction_ = nullptr;
    QAction* printSetupAction_ = nullptr;
    QAction* exitAction_ = nullptr;
    QAction* toolBarAction_ = nullptr;
    QAction* statusBarAction_ = nullptr;
    QAction* showLoggerAction_ = nullptr;
    QAction* closeChildAction_ = nullptr;
    QAction* helpTopicsAction_ = nullptr;
    QAction* aboutAction_ = nullptr;
    std::unique_ptr<PositionSource> positionSource_;
    bool closing_ = false;
    bool titleUpdatePending_ = false;
};
