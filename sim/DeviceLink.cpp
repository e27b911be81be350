/*
 * Publishes a device at a fixed path through a temporary link renamed into place, and withdraws it
 * later. A non-empty target_ marks the link as this object's own, so remove does nothing before
 * pointTo has succeeded.
 */
#include "sim/DeviceLink.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool DeviceLink::pointTo(const std::string& target, std::string* error)
{
    struct stat existing {};
    // lstat examines the link itself, so a dangling link is still recognised and can be replaced.
    if (lstat(path_.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode)) {
        *error = path_ + " exists and is not a symbolic link; it is left alone";
        return false;
    }
    // A fresh link beside the final one, renamed over it, so that the path never dangles.
    const std::string fresh = path_ + ".new." + std::to_string(getpid());
    // A leftover of the same name would make symlink fail.
    unlink(fresh.c_str());
    if (symlink(target.c_str(), fresh.c_str()) != 0 || rename(fresh.c_str(), path_.c_str()) != 0) {
        *error = "cannot link " + path_ + " to " + target + ": " + std::strerror(errno);
        unlink(fresh.c_str());
        return false;
    }
    target_ = target;
    return true;
}

void DeviceLink::remove()
{
    if (target_.empty()) {
        return;
    }
    char current[4096];
    const ssize_t length = readlink(path_.c_str(), current, sizeof current);
    // readlink adds no terminating zero, hence the explicit length.
    if (length >= 0 && std::string(current, static_cast<size_t>(length)) == target_) {
        unlink(path_.c_str());
    }
    target_.clear();
}
