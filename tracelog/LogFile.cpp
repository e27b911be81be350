#include "tracelog/LogFile.h"

#include "platform/LinkTarget.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// replaceByRename() could not give the new file the log's owner, or could not rename it over
// the log: the log is rewritten in place instead.
constexpr int kRewriteInstead = -1;

std::string folderOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Checked for the effective user, who does the writing.
bool mayWrite(const std::string& path)
{
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

mode_t newFileMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

LogFile::~LogFile()
{
    flush();
}

int LogFile::save(const std::string& fileName, std::string_view contents)
{
    flush();
    const int error = replace(fileName, contents);
    if (error != 0)
        return error;
    name_ = fileName;
    return 0;
}

void LogFile::setAppending(bool on)
{
    if (!on)
        flush();
    appending_ = on;
}

void LogFile::append(std::string_view text)
{
    if (appending_ && !name_.empty())
        pending_.append(text);
}

void LogFile::flush()
{
    if (pending_.empty())
        return;
    // Opened by name for every batch: a log moved or deleted meanwhile (rotated, cleared by
    // the user) is made again under its name instead of growing unseen.
    const int descriptor = ::open(name_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (descriptor >= 0) {
        writeAll(descriptor, pending_);
        ::close(descriptor);
    }
    pending_.clear();
}

int LogFile::replace(const std::string& fileName, std::string_view contents)
{
    if (fileName.empty())
        return ENOENT;
    const std::string target = linkTarget(fileName);
    struct stat existing {};
    if (stat(target.c_str(), &existing) != 0)
        return errno == ENOENT ? replaceByRename(target, nullptr, contents) : errno;
    if (S_ISDIR(existing.st_mode))
        return EISDIR;
    if (!S_ISREG(existing.st_mode))
        return overwriteDevice(target, contents);
    // A file the user may not write keeps its protection, as an overwrite in place would.
    if (!mayWrite(target))
        return errno;
    if (canReplaceByRename(target, existing)) {
        const int result = replaceByRename(target, &existing, contents);
        if (result != kRewriteInstead)
            return result;
    }
    return rewriteInPlace(target, existing.st_size, contents);
}

// A rename needs a folder the user may write, and would cut the other names of a hard-linked
// log off from the new contents.
bool LogFile::canReplaceByRename(const std::string& target, const struct stat& existing)
{
    return existing.st_nlink <= 1 && mayWrite(folderOf(target));
}

int LogFile::replaceByRename(const std::string& target, const struct stat* existing,
                             std::string_view contents)
{
    std::string pattern = target + ".XXXXXX";
    std::vector<char> temporaryName(pattern.begin(), pattern.end());
    temporaryName.push_back('\0');
    const int descriptor = mkstemp(temporaryName.data());
    if (descriptor < 0)
        return errno;

    int error = 0;
    // The owner first: changing it may clear mode bits that fchmod then sets again.
    if (existing != nullptr && fchown(descriptor, existing->st_uid, existing->st_gid) != 0)
        error = kRewriteInstead;
    const mode_t mode = existing != nullptr ? (existing->st_mode & 07777) : newFileMode();
    if (error == 0 && fchmod(descriptor, mode) != 0)
        error = errno;
    if (error == 0)
        error = writeAll(descriptor, contents);
    if (error == 0 && fsync(descriptor) != 0)
        error = errno;
    if (::close(descriptor) != 0 && error == 0)
        error = errno;
    if (error == 0 && std::rename(temporaryName.data(), target.c_str()) != 0) {
        // A sticky folder lets only the owner replace the log; writing it in place still works.
        error = (errno == EPERM || errno == EACCES) && existing != nullptr ? kRewriteInstead : errno;
    }
    if (error != 0)
        ::unlink(temporaryName.data());
    return error;
}

// The space for the new contents is secured before the first byte of the log changes, so a
// full disk or a file size limit fails the save with the log as it was.
int LogFile::rewriteInPlace(const std::string& target, off_t oldSize, std::string_view contents)
{
    const int descriptor = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0)
        return errno;
    struct stat opened {};
    if (fstat(descriptor, &opened) == 0)
        oldSize = opened.st_size;
    const auto newSize = static_cast<off_t>(contents.size());
    int error = 0;
    if (newSize > oldSize) {
        error = posix_fallocate(descriptor, 0, newSize);
        if (error != 0) {
            // A failed allocation may have grown the file; the old contents are untouched.
            [[maybe_unused]] const int restored = ftruncate(descriptor, oldSize);
        }
    }
    if (error == 0)
        error = writeAllAt(descriptor, contents);
    if (error == 0 && ftruncate(descriptor, newSize) != 0)
        error = errno;
    if (error == 0 && fsync(descriptor) != 0)
        error = errno;
    if (::close(descriptor) != 0 && error == 0)
        error = errno;
    return error;
}

// Devices and pipes cannot be replaced; they take the contents as a stream.
int LogFile::overwriteDevice(const std::string& target, std::string_view contents)
{
    const int descriptor = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (descriptor < 0)
        return errno;
    int error = writeAll(descriptor, contents);
    if (::close(descriptor) != 0 && error == 0)
        error = errno;
    return error;
}

int LogFile::writeAll(int descriptor, std::string_view contents)
{
    while (!contents.empty()) {
        const ssize_t written = ::write(descriptor, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

int LogFile::writeAllAt(int descriptor, std::string_view contents)
{
    off_t offset = 0;
    while (!contents.empty()) {
        const ssize_t written = ::pwrite(descriptor, contents.data(), contents.size(), offset);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        contents.remove_prefix(static_cast<std::size_t>(written));
        offset += written;
    }
    return 0;
}
