#pragma once

#include "kvtexport/ExportCommand.h"

#include <sstream>
#include <string>
#include <vector>

// What kvtexport's command gives for a command line: its exit code, standard output and
// standard error, run in the test's own process.
struct ExportResult {
    int code;
    std::string out;
    std::string errors;
};

inline ExportResult runExport(const std::vector<std::string>& arguments)
{
    std::ostringstream out;
    std::ostringstream errors;
    const int code = ExportCommand::run(arguments, out, errors);
    return {code, out.str(), errors.str()};
}
