#pragma once

#include <string>
#include <vector>

// The words of a command line, split without a shell: blanks and tabs separate them; double
// quotes group blanks into a word and are removed ("" alone is an empty word). No other
// character has any meaning. Pure function; safe from any thread.
std::vector<std::string> commandLineWords(const std::string& command);
