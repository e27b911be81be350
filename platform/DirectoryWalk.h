#pragma once

#include <sys/types.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Walks a directory tree depth first, a directory's entries in name order, and enters no
// directory twice (by device and inode), so link cycles and bind mounts cannot loop a walk.
// Unreadable directories are passed over.
class DirectoryWalk {
  public:
    enum class Links {
        Skip,   // subdirectories reached through a symbolic link are not entered
        Follow, // they are entered, still once each
    };
    // Sees one directory and its entry names (without "." and ".."), sorted; returns true to
    // end the whole walk.
    using Visitor = std::function<bool(const std::string& directory, const std::vector<std::string>& names)>;

    explicit DirectoryWalk(Links links) : links_(links) {}

    // Walks from root (followed when it is a link); true when a visitor ended the walk.
    bool walk(const std::string& root, const Visitor& visit);

    static std::vector<std::string> sortedEntries(const std::string& directory);
    // "directory/name", with one separator.
    static std::string childPath(const std::string& directory, const std::string& name);

  private:
    bool isDirectory(const std::string& path, bool followLinks) const;
    bool firstVisit(const std::string& directory);

    Links links_;
    std::set<std::pair<dev_t, ino_t>> visited_;
};
