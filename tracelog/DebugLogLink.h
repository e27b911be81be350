#pragma once

#include "tracelog/TraceListLink.h"

#include <QPointer>

#include <string>

class DebugLogDialog;
class QWidget;

// The way into the "Debug Log" dialog. The dialog is created once at start-up (hidden), so it
// collects lines from then on; View > Show Logger (Ctrl+L) shows and hides it. Until it is
// created every event sent to it is deleted and answered with -1.
//
// Threads: add() (from TraceListLink) from any thread; everything else on the GUI thread.
class DebugLogLink : public TraceListLink {
  public:
    static constexpr const char* kShowMenuText = "Show Logger\tCtrl+L";
    static constexpr const char* kHideMenuText = "Hide Logger\tCtrl+L";

    // Creates the dialog (hidden) with its list limited to loggerLimit rows; a dialog that
    // exists already is returned as it is.
    DebugLogDialog* createWindow(QWidget* parent, int loggerLimit);
    DebugLogDialog* dialog() const;

    void show();
    void hide();
    void toggle();
    bool isVisible() const;
    // The text of the menu entry that toggles the dialog.
    std::string menuText() const;

  private:
    QPointer<DebugLogDialog> dialog_;
};

extern DebugLogLink theDebugLog;
