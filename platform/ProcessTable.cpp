/*
 * Answers questions about processes from the directory names, stat files and exe links below
 * /proc, read afresh on each call. A process may end between two calls, so a failed read is an
 * ordinary answer: no ids, false or an empty name.
 */
#include "platform/ProcessTable.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

std::string procPath(pid_t pid, const char* entry)
{
    return "/proc/" + std::to_string(pid) + "/" + entry;
}

std::string baseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::vector<pid_t> ProcessTable::processIds()
{
    std::vector<pid_t> ids;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return ids;
    }
    while (const dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long id = std::strtol(entry->d_name, &end, 10);
        // The number must fill the whole name, which leaves out entries such as self and meminfo.
        if (id > 0 && *end == '\0') {
            ids.push_back(static_cast<pid_t>(id));
        }
    }
    closedir(proc);
    return ids;
}

bool ProcessTable::isRunning(pid_t pid)
{
    std::ifstream file(procPath(pid, "stat"));
    std::string line;
    if (pid <= 0 || !std::getline(file, line)) {
        return false;
    }
    // The command name in parentheses may hold blanks and parentheses itself.
    const size_t close = line.rfind(')');
    // In "42 (a) b) S 1" the last parenthesis is followed by a blank and then the state, here S. A
    // line too short to hold a state counts as not running.
    if (close == std::string::npos || close + 2 >= line.size()) {
        return false;
    }
    const char state = line[close + 2];
    return state != 'Z' && state != 'X';
}

std::string ProcessTable::programName(pid_t pid)
{
    char target[4096];
    // readlink adds no terminator, so the string below is built from the returned length.
    const ssize_t length = readlink(procPath(pid, "exe").c_str(), target, sizeof target - 1);
    if (length <= 0) {
        return {};
    }
    std::string path(target, static_cast<size_t>(length));
    // A program whose file was replaced while it runs is shown with this mark.
    static const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() &&
        path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0) {
        // Turns "/usr/bin/tool (deleted)" into "/usr/bin/tool", so the process is still found
        // under the name tool.
        path.erase(path.size() - deleted.size());
    }
    return baseName(path);
}
