#pragma once

#include <ctime>
#include <string>

// The file name of a recording started from the "RecordFile" setting.
class RecordFileName {
  public:
    // The setting with its strftime fields (%Y, %m, %d, %H, %M, %S, ...) filled from `when`.
    static std::string expand(const std::string& pattern, const std::tm& when);
    // `path` when no file of that name exists; otherwise the first free name made by putting
    // "-2", "-3", ... before the extension, so that an existing file is never overwritten.
    static std::string firstFree(const std::string& path);
};
