#pragma once

#include <string>
#include <vector>

// The test bridge's command line: quenlormode com <port number> N <rate>, as the monitor
// starts it. The port is a number from 1 to 255, the rate a positive number of bits per
// second; the words are compared as they stand.
struct BridgeCommandLine {
    static constexpr const char* kRecordVariable = "DUVIK_RECORD";

    int port = 0;
    long rate = 0;

    // False with *error saying what is wrong; arguments without the program name.
    static bool parse(const std::vector<std::string>& arguments, BridgeCommandLine& line, std::string* error);
    static std::string usage(const char* program);
};
