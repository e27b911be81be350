#pragma once

#include <cstddef>
#include <string>

// File access for the configuration and table readers: whole regular files in, whole files
// out by replacement, so a failed or interrupted write never leaves a truncated file behind.
class ConfigFileIo {
  public:
    // Reads at most maxBytes of a regular file into text. False when the path cannot be
    // opened or is not a regular file (directories and FIFOs are refused without blocking).
    static bool readRegularFile(const std::string& path, std::string& text,
                                std::size_t maxBytes = static_cast<std::size_t>(-1));

    // Writes content to a new file in the target's directory, flushes it to disk and renames
    // it over the target (a symbolic link's target is replaced, the link kept). An existing
    // target keeps its permissions. On any failure the new file is removed, the old file is
    // left as it was and the result is false.
    static bool replaceFile(const std::string& path, const std::string& content);
};
