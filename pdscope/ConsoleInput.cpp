/*
 * Takes input one byte per read(2), so nothing past the byte asked for leaves the descriptor.
 * Words are built from these bytes, and the key wait takes a single one: a terminal is first
 * switched to raw mode for the length of that read, while other input is only polled. During raw
 * mode the original settings also sit in a file-level variable, from which the signal handlers
 * restore them.
 */
#include "pdscope/ConsoleInput.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The signal handlers need the saved terminal settings; a signal handler can reach nothing
// else. Written only while no handler is installed.
struct SavedTerminal {
    int fd = -1;
    termios settings{};
};
SavedTerminal savedTerminal;

constexpr std::array<int, 4> kTerminatingSignals = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// The signal is blocked while its handler runs, so the raised one arrives on return and ends the
// process by its default action.
extern "C" void restoreTerminalAndReraise(int signalNumber)
{
    tcsetattr(savedTerminal.fd, TCSANOW, &savedTerminal.settings);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

// Puts the terminal into raw mode without echo for its lifetime.
class RawTerminal {
  public:
    explicit RawTerminal(int fd) : fd(fd)
    {
        if (tcgetattr(fd, &original) != 0)
            return;
        savedTerminal = {fd, original};
        struct sigaction action {};
        action.sa_handler = restoreTerminalAndReraise;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < kTerminatingSignals.size(); ++i)
            sigaction(kTerminatingSignals[i], &action, &previousActions[i]);
        handlersInstalled = true;

        termios raw = original;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(fd, TCSANOW, &raw);
    }

    ~RawTerminal()
    {
        if (!handlersInstalled)
            return;
        // Settings go back before the handlers do, so a signal arriving in between still finds the
        // restoring handler.
        tcsetattr(fd, TCSANOW, &original);
        for (std::size_t i = 0; i < kTerminatingSignals.size(); ++i)
            sigaction(kTerminatingSignals[i], &previousActions[i], nullptr);
    }

    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

  private:
    int fd;
    termios original{};
    std::array<struct sigaction, kTerminatingSignals.size()> previousActions{};
    bool handlersInstalled = false;
};

} // namespace

ConsoleInput::ConsoleInput(int fd) : fd(fd) {}

int ConsoleInput::readByte()
{
    for (;;) {
        unsigned char byte = 0;
        const ssize_t count = ::read(fd, &byte, 1);
        if (count == 1)
            return byte;
        // End of input and real errors both give -1; only an interrupted read is tried again.
        if (count == 0 || errno != EINTR)
            return -1;
    }
}

std::string ConsoleInput::readWord()
{
    int c = readByte();
    while (c >= 0 && std::isspace(c))
        c = readByte();
    std::string word;
    // The white space ending the word is consumed too: from "a.txt\nx", only "x" is left for the
    // key wait.
    while (c >= 0 && !std::isspace(c)) {
        word.push_back(static_cast<char>(c));
        c = readByte();
    }
    return word;
}

void ConsoleInput::waitForKey()
{
    if (isatty(fd)) {
        waitForTerminalKey();
        return;
    }
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 0) == 1 && (ready.revents & (POLLIN | POLLHUP)) != 0)
        readByte();
}

void ConsoleInput::waitForTerminalKey()
{
    RawTerminal raw(fd);
    readByte();
}
