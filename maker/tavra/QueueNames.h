#pragma once

#include <sys/types.h>

#include <string>

// Maps queue names onto shared-memory object names. Each user has a name space of their own:
// the effective user id is part of every name. TAVRA_SCOPE, when set, gives a further separate
// name space; characters other than letters, digits, '_' and '-' are escaped as %XX.
class QueueNames {
  public:
    // The object name ("/tavra.<user>.<scope>.<name>") for the calling process's effective
    // user, or empty for a null, empty or over-long name.
    static std::string segmentName(const char* queueName);
    // The same for the given user.
    static std::string segmentName(const char* queueName, uid_t user);
    // The part after the user ("<scope>.<name>"), empty for a bad name; needs no system call.
    static std::string scopedName(const char* queueName);
    // The object name of a scopedName for the calling process's effective user.
    static std::string segmentOfScoped(const std::string& scopedName);
    // The creation lock of the calling user's name space ("/dev/shm/tavra-lock.<user>.<scope>");
    // its prefix differs from every object name, so no queue name can reach it.
    static std::string lockFilePath();

  private:
    static std::string scope();
};
