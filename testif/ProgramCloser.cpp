#include "testif/ProgramCloser.h"

#include "platform/ProcessTable.h"
#include "testif/ProcessRegistry.h"
#include "testif/ProgramLookup.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace {

// Signals a process that is not our child and waits for it to end. A process descriptor
// pins the process, so a reused id never receives the signal.
bool endProcess(pid_t pid, const std::string& name, int signalNumber, int timeoutMs)
{
    const int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidFd < 0) {
        return !ProcessTable::isRunning(pid);
    }
    bool ended = false;
    if (programKey(ProcessTable::programName(pid)) != programKey(name)) {
        ended = true; // the id now belongs to another program: ours is gone
    } else if (syscall(SYS_pidfd_send_signal, pidFd, signalNumber, nullptr, 0) == 0) {
        pollfd watched{pidFd, POLLIN, 0};
        ended = poll(&watched, 1, timeoutMs) > 0;
    } else {
        ended = !ProcessTable::isRunning(pid);
    }
    close(pidFd);
    return ended;
}

bool endChild(const ProcessRecord& record, int signalNumber, int timeoutMs)
{
    bool ended;
    if (record.child) {
        record.child->signal(signalNumber);
        ended = record.child->waitForExit(timeoutMs);
    } else {
        ended = endProcess(record.processId, record.name, signalNumber, timeoutMs);
    }
    if (ended) {
        ProcessRegistry::instance().unregisterProcess(record.process);
    }
    return ended;
}

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

bool closeProgram(const std::string& name, bool kill, int timeoutMs)
{
    const int signalNumber = kill ? SIGKILL : SIGTERM;
    if (auto record = ProcessRegistry::instance().findRegistered(lowerCase(name))) {
        return endChild(*record, signalNumber, timeoutMs);
    }
    if (const pid_t pid = findProcessByName(name)) {
        return endProcess(pid, name, signalNumber, timeoutMs);
    }
    return false;
}
