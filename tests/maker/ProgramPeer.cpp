// A child program for the process tests.
//
//   program_peer wait          print "ready", then wait for a signal
//   program_peer ignore-term   the same, but SIGTERM is ignored
//   program_peer chatty BYTES  write BYTES of output, then end
//   program_peer exit          end at once
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "wait";
    if (mode == "exit") {
        return 0;
    }
    if (mode == "chatty") {
        long left = argc > 2 ? std::atol(argv[2]) : 0;
        const std::string line(1023, 'o');
        while (left > 0) {
            std::printf("%s\n", line.c_str());
            left -= 1024;
        }
        return 0;
    }
    if (mode == "ignore-term") {
        signal(SIGTERM, SIG_IGN);
    }
    std::printf("ready %d\n", static_cast<int>(getpid()));
    std::fflush(stdout);
    for (;;) {
        pause();
    }
}
