#pragma once

#include <string>

// The two options KVT answers without starting: "--help" and "--version" print their text on
// standard output and the program ends with exit code 0. Every other argument is left to the
// application (Qt's own options such as -platform; "--replay"; file names, which open nothing). An
// argument "--" ends the search, so nothing after it is taken for one of the two.
enum class InformationRequest { None, Help, Version };

InformationRequest findInformationRequest(int argc, const char* const* argv);

std::string kvtHelpText();
std::string kvtVersionText();
