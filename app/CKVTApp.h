#pragma once

#include "watch/qt/CellWatchObserver.h"

#include <memory>
#include <string>

class BackendReplay;
class CMainFrame;
class QDateTime;
class ChartLauncher;
class MessagePresenter;
class QMdiSubWindow;
class XmlPlatform;

// The application: runs the start-up sequence and keeps the main frame.
class CKVTApp {
  public:
    CKVTApp();
    ~CKVTApp();

    // Loads the settings and the GUI definition, opens a window per page and the History
    // window, starts the channel thread with the item list and shows the main frame. False
    // when the program must end; exitCode() then says with which code.
    bool initInstance();
    // Replays this recording instead of what KVT.ini names ("--replay"); call before
    // initInstance().
    void setReplayFile(std::string path) { replayFile_ = std::move(path); }
    int exitCode() const { return exitCode_; }
    CMainFrame* mainFrame() const { return mainFrame_.get(); }
    // The GUI definition file that the settings name ("GuiDefinitionFile", or the default).
    static std::string definitionFileName();

  private:
    void applyReplayFile() const;
    bool loadDefinition();
    QMdiSubWindow* openPages();
    QMdiSubWindow* openHistoryWindow();
    void installCharts();
    void startPositionSource();
    void startCellWatch();
    static CellWatchObserver::Clock sessionClock();
    static QDateTime alertTime(const CellWatchAlert& alert);
    static BackendReplay* replayBackend();
    static bool isReplay();

    std::unique_ptr<MessagePresenter> presenter_;
    std::unique_ptr<XmlPlatform> xmlPlatform_;
    std::unique_ptr<CMainFrame> mainFrame_;
    std::unique_ptr<ChartLauncher> chartLauncher_;
    std::unique_ptr<CellWatchObserver> cellWatch_;
    std::string replayFile_;
    int exitCode_ = 0;
};
