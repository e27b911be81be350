#pragma once

#include <string>

// Reads the console (standard input) byte by byte without buffering ahead, so that the bytes
// after a file name are still there for the key press.
class ConsoleInput {
  public:
    explicit ConsoleInput(int fd);

    // One word: leading white space is skipped, the word ends at white space or at the end of
    // input. Empty when the input ends first.
    std::string readWord();

    // Waits for one key. On a terminal the key is read raw and without echo, the terminal
    // settings being restored afterwards, also when a signal such as Ctrl+C ends the program
    // meanwhile. Otherwise one byte is taken if one is there; a script or pipe never waits.
    void waitForKey();

  private:
    int readByte();
    void waitForTerminalKey();

    int fd;
};
