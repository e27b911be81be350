/*
 * Stands in for the bridge process: it validates its command line, optionally records it in a
 * file, then sleeps until a signal ends it. The signals are blocked before anything else, so one
 * that arrives during start-up stays pending until sigwait() takes it instead of killing the
 * process.
 */
#include "maker/duvik/BridgeCommandLine.h"
#include "version/Version.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigprocmask(SIG_BLOCK, &signals, nullptr);

    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // Tested before parse(), which would reject a lone argument.
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::fputs(BridgeCommandLine::usage(argv[0]).c_str(), stdout);
        return 0;
    }
    if (arguments.size() == 1 && arguments[0] == "--version") {
        std::puts("duvik " KVT_VERSION);
        return 0;
    }
    BridgeCommandLine line;
    std::string error;
    if (!BridgeCommandLine::parse(arguments, line, &error)) {
        std::fprintf(stderr, "%s: %s\n%s", argv[0], error.c_str(), BridgeCommandLine::usage(argv[0]).c_str());
        return 2;
    }
    if (const char* record = std::getenv(BridgeCommandLine::kRecordVariable); record != nullptr && *record) {
        // Written to a temporary name and renamed, so a reader never sees half of it.
        const std::string temporary = std::string(record) + ".tmp";
        {
            // The inner block closes the stream, and so flushes it, before the rename.
            std::ofstream file(temporary, std::ios::trunc);
            for (const std::string& argument : arguments)
                file << argument << '\n';
        }
        std::rename(temporary.c_str(), record);
    }
    int signal = 0;
    // Either signal ends the wait, and both give status 0.
    sigwait(&signals, &signal);
    return 0;
}
