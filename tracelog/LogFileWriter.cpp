/*
 * Resolves links in the name, then picks one of two ways to write. Regular files and names that do
 * not exist yet go through a temporary file, fsync() and rename(); other targets are truncated and
 * written directly, and a directory is refused with EISDIR. Both ways share writeAll() and hand
 * back the first errno value met, with 0 for success.
 */
#include "tracelog/LogFileWriter.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The resolved target when it exists (following links), else the name as given.
std::string resolvedTarget(const std::string& fileName)
{
    char resolved[PATH_MAX];
    if (realpath(fileName.c_str(), resolved) != nullptr)
        return resolved;
    return fileName;
}

// The umask can be read only by setting it, hence the second call that puts it back. A umask of
// 022 gives 0666 & ~022 = 0644, where mkstemp() alone would leave a new log at 0600.
mode_t newFileMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

int LogFileWriter::replace(const std::string& fileName, std::string_view contents)
{
    if (fileName.empty())
        return ENOENT;
    const std::string target = resolvedTarget(fileName);
    struct stat status {};
    if (stat(target.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        return S_ISDIR(status.st_mode) ? EISDIR : writeInPlace(target, contents);
    return replaceRegularFile(target, contents);
}

int LogFileWriter::writeAll(int descriptor, std::string_view contents)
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

int LogFileWriter::replaceRegularFile(const std::string& target, std::string_view contents)
{
    struct stat existing {};
    const bool exists = stat(target.c_str(), &existing) == 0;
    // A file the user may not write keeps its protection, as an overwrite in place would.
    if (exists && access(target.c_str(), W_OK) != 0)
        return errno;

    // The temporary file lies in the target's own folder because rename() cannot cross file
    // systems. mkstemp() fills in the X's in place, so it needs a writable array with a
    // terminating null.
    std::string pattern = target + ".XXXXXX";
    std::vector<char> temporaryName(pattern.begin(), pattern.end());
    temporaryName.push_back('\0');
    const int descriptor = mkstemp(temporaryName.data());
    if (descriptor < 0)
        return errno;

    const mode_t mode = exists ? (existing.st_mode & 07777) : newFileMode();
    int error = fchmod(descriptor, mode) == 0 ? 0 : errno;
    if (error == 0)
        error = writeAll(descriptor, contents);
    // Forces the data to disk before the rename, so the target's name does not switch to contents
    // still held only in memory.
    if (error == 0 && fsync(descriptor) != 0)
        error = errno;
    // The descriptor is closed after a failure too, but an earlier error is the one reported.
    if (::close(descriptor) != 0 && error == 0)
        error = errno;
    if (error == 0 && std::rename(temporaryName.data(), target.c_str()) != 0)
        error = errno;
    if (error != 0)
        ::unlink(temporaryName.data());
    return error;
}

int LogFileWriter::writeInPlace(const std::string& target, std::string_view contents)
{
    const int descriptor = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (descriptor < 0)
        return errno;
    int error = writeAll(descriptor, contents);
    if (::close(descriptor) != 0 && error == 0)
        error = errno;
    return error;
}
