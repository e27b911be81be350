/*
 * Recurses from a root: notes the directory as visited, lists its entries, shows them to the
 * visitor and then enters the subdirectories. A visitor's true passes up through all levels and
 * ends the walk. visited_ lives as long as the object and is not cleared, so a second walk with
 * the same object skips the directories an earlier one entered.
 */
#include "platform/DirectoryWalk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

bool DirectoryWalk::walk(const std::string& root, const Visitor& visit)
{
    if (!firstVisit(root))
        return false;
    const std::vector<std::string> names = sortedEntries(root);
    if (visit(root, names))
        return true;
    for (const std::string& name : names) {
        const std::string child = childPath(root, name);
        if (isDirectory(child, links_ == Links::Follow) && walk(child, visit))
            return true;
    }
    return false;
}

std::vector<std::string> DirectoryWalk::sortedEntries(const std::string& directory)
{
    std::vector<std::string> names;
    DIR* listing = ::opendir(directory.c_str());
    if (listing == nullptr)
        return names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(listing);
    std::sort(names.begin(), names.end());
    return names;
}

std::string DirectoryWalk::childPath(const std::string& directory, const std::string& name)
{
    return directory.ends_with('/') ? directory + name : directory + '/' + name;
}

// lstat describes a link itself, which is then no directory; stat describes what the link leads
// to.
bool DirectoryWalk::isDirectory(const std::string& path, bool followLinks) const
{
    struct stat info {};
    const int result = followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    return result == 0 && S_ISDIR(info.st_mode);
}

// Uses stat in both link modes, so a directory and a link to it share one identity. insert reports
// false for a pair already present.
bool DirectoryWalk::firstVisit(const std::string& directory)
{
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    return visited_.insert({info.st_dev, info.st_ino}).second;
}
