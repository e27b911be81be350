#include "testif/Str2IndSearch.h"

#include "testif/Str2IndTable.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

using DirectoryId = std::pair<dev_t, ino_t>;

bool hasTableSuffix(const std::string& name)
{
    static constexpr std::string_view kSuffix = ".tab";
    if (name.size() <= kSuffix.size())
        return false;
    const std::string_view tail = std::string_view(name).substr(name.size() - kSuffix.size());
    return std::equal(tail.begin(), tail.end(), kSuffix.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

std::vector<std::string> sortedEntries(const std::string& directory)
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

// The "%s/%s" of a directory and one of its entries.
std::string childPath(const std::string& directory, const std::string& name)
{
    std::string path = directory;
    path += '/';
    path += name;
    return path;
}

class TableSearch {
public:
    TableSearch(const std::atomic<bool>& searchAllowed, std::uint32_t version, const char* filter)
        : searchAllowed_(searchAllowed), version_(version), filter_(filter)
    {
    }

    bool search(const std::string& directory, std::string& path)
    {
        if (!searchAllowed_.load())
            return false;
        struct stat info {};
        if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return false;
        if (!visited_.insert({info.st_dev, info.st_ino}).second)
            return false;
        const std::vector<std::string> names = sortedEntries(directory);
        const std::string pattern = directory + "/*.tab";
        if (filter_ == nullptr || pattern.find(filter_) != std::string::npos) {
            for (const std::string& name : names)
                if (hasTableSuffix(name) && matches(childPath(directory, name), path))
                    return true;
        }
        for (const std::string& name : names) {
            const std::string child = childPath(directory, name);
            struct stat childInfo {};
            if (::stat(child.c_str(), &childInfo) == 0 && S_ISDIR(childInfo.st_mode) && search(child, path))
                return true;
        }
        return false;
    }

private:
    bool matches(const std::string& candidate, std::string& path) const
    {
        if (!searchAllowed_.load() || Str2IndTable::readTableVersion(candidate) != version_)
            return false;
        path = candidate;
        return true;
    }

    const std::atomic<bool>& searchAllowed_;
    std::uint32_t version_;
    const char* filter_;
    std::set<DirectoryId> visited_;
};

} // namespace

bool Str2IndSearch::findTable(const std::atomic<bool>& searchAllowed, const std::string& directory,
                              std::uint32_t version, std::string& path, const char* directoryFilter)
{
    return TableSearch(searchAllowed, version, directoryFilter).search(directory, path);
}

bool Str2IndSearch::findTableTwoPasses(const std::atomic<bool>& searchAllowed, const std::string& directory,
                                       std::uint32_t version, std::string& path)
{
    return findTable(searchAllowed, directory, version, path, kTraceDirectoryFilter) ||
           findTable(searchAllowed, directory, version, path, nullptr);
}
