/*
 * Answers by-name questions from two sources, the process table and the list of X windows. Both
 * are compared through programKey, which reduces names to a common form, and a window is tied to a
 * program through the pid it reports. isProgramRunning asks the process table first and needs the
 * display only when that finds nothing.
 */
#include "testif/ProgramLookup.h"

#include "platform/ProcessTable.h"
#include "testif/ProgramWindows.h"

#include <algorithm>
#include <cctype>

std::string programKey(const std::string& name)
{
    // "My.Prog.exe" becomes "my". A name starting with a dot gives an empty key, which the
    // searches below refuse, as it would match programs whose own key is empty.
    std::string key = name.substr(0, name.find('.'));
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

pid_t findProcessByName(const std::string& name)
{
    const std::string key = programKey(name);
    if (key.empty()) {
        return 0;
    }
    for (const pid_t pid : ProcessTable::processIds()) {
        if (programKey(ProcessTable::programName(pid)) == key && ProcessTable::isRunning(pid)) {
            return pid;
        }
    }
    return 0;
}

namespace {

bool equalsIgnoringCase(const std::string& left, const std::string& right)
{
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(),
                      [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
}

// Hidden helper windows that some programs create and that are never a main window.
bool isHelperWindow(const ProgramWindow& window)
{
    return equalsIgnoringCase(window.title, "OleMainThreadWndName") ||
           equalsIgnoringCase(window.title, "MenuWindow");
}

} // namespace

WindowHandle findMainWindow(const std::string& name)
{
    const std::string key = programKey(name);
    if (key.empty()) {
        return 0;
    }
    // Top-level windows come first in the list, so they win over children of top-level ones.
    for (const ProgramWindow& window : ProgramWindows::list()) {
        // A pid of 0 means that the window names no process, so it cannot be tied to a program.
        if (window.pid > 0 && !window.toolWindow &&
            programKey(ProcessTable::programName(window.pid)) == key && !isHelperWindow(window)) {
            return window.id;
        }
    }
    return 0;
}

bool isProgramRunning(const std::string& name)
{
    if (findProcessByName(name) != 0) {
        return true;
    }
    for (const ProgramWindow& window : ProgramWindows::list()) {
        // The title must equal the name exactly, with letter case and extension, unlike the key
        // comparison used for programs.
        if (window.topLevel && window.title == name) {
            return true;
        }
    }
    return findMainWindow(name) != 0;
}
