#include "maker/tavra/OwnerIdentity.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct ProcessStat {
    char state = 0;
    uint64_t startTime = 0;
};

// Reads the state letter and the start time (fields 3 and 22 of /proc/<pid>/stat).
bool readStat(pid_t pid, ProcessStat& stat)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE* file = std::fopen(path.c_str(), "re");
    if (file == nullptr) {
        return false;
    }
    char line[1024];
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    if (!read) {
        return false;
    }
    // The command name in parentheses may itself hold blanks and parentheses.
    const char* cursor = std::strrchr(line, ')');
    if (cursor == nullptr || cursor[1] != ' ') {
        return false;
    }
    cursor += 2;
    stat.state = *cursor;
    for (int field = 3; field < 22; ++field) {
        cursor = std::strchr(cursor, ' ');
        if (cursor == nullptr) {
            return false;
        }
        ++cursor;
    }
    stat.startTime = std::strtoull(cursor, nullptr, 10);
    return true;
}

} // namespace

OwnerIdentity OwnerIdentity::current()
{
    OwnerIdentity identity;
    identity.pid = getpid();
    ProcessStat stat;
    if (readStat(identity.pid, stat)) {
        identity.startTime = stat.startTime;
    }
    return identity;
}

bool OwnerIdentity::isAlive() const
{
    ProcessStat stat;
    if (pid <= 0 || !readStat(pid, stat)) {
        return false;
    }
    return stat.state != 'Z' && stat.state != 'X' && stat.startTime == startTime;
}
