#pragma once

#include <string>

// Maps queue names onto shared-memory object names. TAVRA_SCOPE, when set, gives a separate
// name space; characters other than letters, digits, '_' and '-' are escaped as %XX.
class QueueNames {
  public:
    // The object name ("/tavra.<scope>.<name>"), or empty for a null, empty or over-long name.
    static std::string segmentName(const char* queueName);
    static std::string lockFilePath();

  private:
    static std::string scope();
};
