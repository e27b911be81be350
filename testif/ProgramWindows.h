#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// A window of the X display, as far as it tells about itself.
struct ProgramWindow {
    unsigned long id = 0;
    pid_t pid = 0;           // from _NET_WM_PID; 0 when the window does not say
    std::string title;       // _NET_WM_NAME, else WM_NAME
    bool toolWindow = false; // override-redirect, or typed as a utility, toolbar or menu
    bool topLevel = true;    // false for the children of top-level windows
};

// The windows on the X display that DISPLAY names: every top-level window first, then every
// child of those. Empty when there is no display or it cannot be reached. Each call opens
// and closes its own connection, so it is safe from any thread.
class ProgramWindows {
  public:
    static std::vector<ProgramWindow> list();
};
