#pragma once

#include <sys/stat.h>

// Every process may create objects and files in the shared-memory folder, also under the
// names of another user's queues. Only what the calling user owns and nobody else may write
// is used; the check runs on the opened descriptor, so the name cannot be swapped after it.
class OwnObject {
  public:
    // True for a regular file of the effective user without group or other write permission.
    static bool isTrusted(const struct stat& info);
};
