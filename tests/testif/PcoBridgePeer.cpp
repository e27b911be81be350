// A stand-in test bridge for the test-interface control tests, built as "duvik": it runs
// until a signal ends it. Its environment switches:
//
//   PCO_PEER_BRIDGE_ARGS=FILE   write the command line to FILE, one argument a line
//   PCO_PEER_IGNORE_TERM=1      ignore SIGTERM (only SIGKILL ends it)
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    const char* ignore = std::getenv("PCO_PEER_IGNORE_TERM");
    if (ignore != nullptr && std::string(ignore) == "1") {
        signal(SIGTERM, SIG_IGN);
    }
    // Written aside and renamed, so a reader never sees half of it; once it is there, the
    // signal handling above is in place too.
    if (const char* path = std::getenv("PCO_PEER_BRIDGE_ARGS")) {
        const std::string partial = std::string(path) + ".partial";
        {
            std::ofstream record(partial, std::ios::trunc);
            for (int i = 0; i < argc; ++i) {
                record << argv[i] << '\n';
            }
        }
        std::rename(partial.c_str(), path);
    }
    for (;;) {
        pause();
    }
}
