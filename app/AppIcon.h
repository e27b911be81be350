#pragma once

#include <QIcon>

// The program's icons, drawn rather than shipped: signal-strength bars for the application
// a printer and a record dot for the toolbar where the desktop theme has none.
class AppIcon {
  public:
    static QIcon make();
    static QIcon printer();
    // A red dot: recording.
    static QIcon record();
};
