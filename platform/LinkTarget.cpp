/*
 * Resolves only when the last part of the path is itself a link; a plain file below linked
 * directories keeps its given path.
 */
#include "platform/LinkTarget.h"

#include <climits>
#include <cstdlib>

#include <sys/stat.h>

std::string linkTarget(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr)
        return path;
    return resolved;
}
