#pragma once

#include <QIcon>

// The program's icons, drawn rather than shipped: signal-strength bars for the application
// and a printer for the toolbar where the desktop theme has none.
class AppIcon {
  public:
    static QIcon make();
    static QIcon printer();
};
