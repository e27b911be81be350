#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// Finds the STR2IND table file (*.tab) of a version below a directory. Directories reached
// through symbolic links are searched once each, so a link back up the tree ends no search in
// a loop. Entries are taken in name order.
class Str2IndSearch {
  public:
    // Only directories whose path contains this are searched for files in the first pass.
    static constexpr const char* kTraceDirectoryFilter = "/trace/";

    // Searches directory and everything below it; the first file whose first line is version
    // wins. A directory filter limits the directories whose files are read, not the walk.
    // Returns false at once when searchAllowed is cleared (it may be cleared from any thread).
    static bool findTable(const std::atomic<bool>& searchAllowed, const std::string& directory,
                          std::uint32_t version, std::string& path, const char* directoryFilter);

    // The two passes: first with the trace filter, then without.
    static bool findTableTwoPasses(const std::atomic<bool>& searchAllowed, const std::string& directory,
                                   std::uint32_t version, std::string& path);
};
