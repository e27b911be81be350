#include "kvtexport/ExportCommand.h"
#include "kvtexport/ExportOptions.h"
#include "version/Version.h"

#include <iostream>
#include <string>

int main(int argc, char* argv[])
{
    std::ios::sync_with_stdio(false);
    // Only a lone first argument is an information option; a recording named like one stays
    // reachable as ./--help.
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::cout << "kvtexport " KVT_VERSION "\n";
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::cout << ExportOptions::usage();
        return 0;
    }
    return ExportCommand::run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
