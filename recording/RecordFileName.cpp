/*
 * Makes the file name for a recording: expand() fills in the date and time fields, and firstFree()
 * then steps aside for names already taken.
 */
#include "recording/RecordFileName.h"

#include <sys/stat.h>

#include <vector>

namespace {

bool exists(const std::string& path)
{
    // lstat() does not follow links, so a symbolic link whose target is gone still counts as a
    // taken name.
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

} // namespace

std::string RecordFileName::expand(const std::string& pattern, const std::tm& when)
{
    if (pattern.empty())
        return {};
    // strftime gives 0 both for "too small" and for an empty result; a leading blank tells them
    // apart and is cut off again.
    const std::string format = " " + pattern;
    // Tries 256, 1024, 4096, 16384 and 65536 bytes; if even the last is too small, the pattern is
    // returned unexpanded.
    for (std::size_t size = 256; size <= 65536; size *= 4) {
        std::vector<char> buffer(size);
        const std::size_t length = std::strftime(buffer.data(), buffer.size(), format.c_str(), &when);
        if (length > 0)
            return std::string(buffer.data() + 1, length - 1);
    }
    return pattern;
}

std::string RecordFileName::firstFree(const std::string& path)
{
    if (!exists(path))
        return path;
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot counts only inside the last path component and not as its first character:
    // "/data/rec.db" gives "/data/rec-2.db", but "/data/.rec" gives "/data/.rec-2".
    const bool hasExtension =
        dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
    const std::string stem = hasExtension ? path.substr(0, dot) : path;
    const std::string extension = hasExtension ? path.substr(dot) : std::string();
    for (int number = 2;; ++number) {
        std::string candidate = stem + "-" + std::to_string(number) + extension;
        if (!exists(candidate))
            return candidate;
    }
}
