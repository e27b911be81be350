/*
 * Reads whole regular files and replaces files in one step. A replacement goes through a temporary
 * file in the target's own directory: it is created, given the old permissions, filled, flushed,
 * closed and then renamed over the target. That order matters, because the target's name must not
 * point at the new content before it is on disk.
 */
#include "pcowire/ConfigFileIo.h"

#include "platform/LinkTarget.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool writeAll(int fd, const std::string& content)
{
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        // A write may take just part of the data or be interrupted by a signal; the loop goes on
        // from the bytes already accepted.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

std::string directoryOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    // "a.ini" gives ".", "/a.ini" gives "/" and "/etc/a.ini" gives "/etc".
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string baseNameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A fresh hidden file beside the target; O_EXCL makes a name clash with another writer fail
// instead of sharing the file, and the next random name is tried.
int createSibling(const std::string& target, std::string& siblingPath)
{
    std::random_device random;
    // The base name is cut to 200 bytes so that the dot, ".new" and eight hex digits still fit,
    // 213 bytes at most against the usual limit of 255.
    const std::string stem = directoryOf(target) + "/." + baseNameOf(target).substr(0, 200) + ".new";
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
        siblingPath = stem + suffix;
        const int fd = ::open(siblingPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Any error but a name clash would meet the next name as well, so it is returned at once
        // as -1.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

void syncDirectory(const std::string& directory)
{
    // The rename is an entry in the directory, which needs its own flush to survive a power loss.
    // A failure here is not reported, as the new file is already in place.
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

bool ConfigFileIo::readRegularFile(const std::string& path, std::string& text, std::size_t maxBytes)
{
    text.clear();
    // O_NONBLOCK lets the open of a FIFO return at once. The type is then checked on the open
    // descriptor, so the file checked is the file read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    char chunk[65536];
    bool ok = true;
    // Reaching maxBytes counts as success with the text cut there. After a read error the result
    // is false, and text holds what was read so far.
    while (text.size() < maxBytes) {
        const std::size_t wanted = std::min(sizeof chunk, maxBytes - text.size());
        const ssize_t n = ::read(fd, chunk, wanted);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ok;
}

bool ConfigFileIo::replaceFile(const std::string& path, const std::string& content)
{
    // Renaming over a symbolic link would replace the link itself, so the work is done on the file
    // it leads to.
    const std::string target = linkTarget(path);
    std::string sibling;
    const int fd = createSibling(target, sibling);
    if (fd < 0)
        return false;
    struct stat existing {};
    bool ok = true;
    if (::stat(target.c_str(), &existing) == 0)
        ok = ::fchmod(fd, existing.st_mode & 07777) == 0;
    ok = ok && writeAll(fd, content) && ::fsync(fd) == 0;
    // close comes first in the expression so that it runs even after an earlier failure, and its
    // own error still prevents the rename.
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(sibling.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(sibling.c_str());
        return false;
    }
    syncDirectory(directoryOf(target));
    return true;
}
