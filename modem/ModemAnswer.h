#pragma once

#include <string>
#include <vector>

// One command's answer as the line layer collected it: the lines that belong to the command in
// flight (empty lines and unsolicited result codes left out), and how it ended.
struct ModemAnswer {
    enum class Final {
        Ok,       // "OK"
        Error,    // "ERROR"
        CmeError, // "+CME ERROR: <n>"
        CmsError, // "+CMS ERROR: <n>"
        Timeout,  // no final result code in time
    };

    std::vector<std::string> lines;
    Final final = Final::Timeout;
    int errorCode = -1; // <n> of "+CME ERROR: <n>" or "+CMS ERROR: <n>", else -1

    bool ok() const { return final == Final::Ok; }
};
