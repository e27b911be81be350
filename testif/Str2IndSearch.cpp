/*
 * Walks a directory tree for a table file whose first line carries the wanted version. For each
 * directory visited, the path filter is tested first, then the file suffix, and the version is
 * read from disk last, so the costly step runs for few files. A shared atomic flag is polled
 * between these steps, which lets another thread end the search.
 */
#include "testif/Str2IndSearch.h"

#include "testif/Str2IndTable.h"

#include "platform/DirectoryWalk.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

bool hasTableSuffix(const std::string& name)
{
    static constexpr std::string_view kSuffix = ".tab";
    // A file named just ".tab" has no stem and is refused.
    if (name.size() <= kSuffix.size())
        return false;
    const std::string_view tail = std::string_view(name).substr(name.size() - kSuffix.size());
    // Only the name's side is lowered, so kSuffix has to stay in lower case.
    return std::equal(tail.begin(), tail.end(), kSuffix.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

class TableSearch {
  public:
    TableSearch(const std::atomic<bool>& searchAllowed, std::uint32_t version, const char* filter)
        : searchAllowed_(searchAllowed), version_(version), filter_(filter)
    {
    }

    bool search(const std::string& root, std::string& path)
    {
        bool found = false;
        DirectoryWalk(DirectoryWalk::Links::Follow)
            .walk(root, [&](const std::string& directory, const std::vector<std::string>& names) {
                // found is assigned anew for each directory, so the walk has to end at a hit; a
                // further visit would overwrite it.
                found = searchAllowed_.load() && searchDirectory(directory, names, path);
                return found || !searchAllowed_.load();
            });
        return found;
    }

  private:
    // The table files of one directory, when the directory filter admits it.
    bool searchDirectory(const std::string& directory, const std::vector<std::string>& names,
                         std::string& path) const
    {
        const std::string pattern = directory + "/*.tab";
        if (filter_ != nullptr && pattern.find(filter_) == std::string::npos)
            return false;
        for (const std::string& name : names)
            if (hasTableSuffix(name) && matches(DirectoryWalk::childPath(directory, name), path))
                return true;
        return false;
    }

    bool matches(const std::string& candidate, std::string& path) const
    {
        // The flag is tested first, so a cancelled search opens no more files. An unreadable file
        // has version 0, so callers must not search for 0.
        if (!searchAllowed_.load() || Str2IndTable::readTableVersion(candidate) != version_)
            return false;
        path = candidate;
        return true;
    }

    // Held by reference so that a store made during the walk is seen; a copy would freeze its
    // value.
    const std::atomic<bool>& searchAllowed_;
    std::uint32_t version_;
    const char* filter_;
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
    // The second pass covers the whole tree again, and a flag cleared during the first makes it
    // fail as well.
    return findTable(searchAllowed, directory, version, path, kTraceDirectoryFilter) ||
           findTable(searchAllowed, directory, version, path, nullptr);
}
