#include "kvtexport/ExportCommand.h"

#include <iostream>

int main(int argc, char* argv[])
{
    std::ios::sync_with_stdio(false);
    return ExportCommand::run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
