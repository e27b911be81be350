#pragma once

#include <string>
#include <vector>

// How a command with a working-directory prefix becomes a program and its arguments. No
// shell is involved anywhere: the prefix never splits into words, and no character of the
// command has any meaning beyond blanks and double quotes.
class ProcessCommandLine {
  public:
    // The command line as recorded: the prefix followed by a backslash, with every doubled
    // backslash made single and every double quote removed, then the command unchanged.
    // With an empty prefix it is the command.
    static std::string build(const std::string& prefix, const std::string& command);

    // The arguments to start: the command's words (see platform/CommandLineWords.h), the
    // first one made the path of the program file (see programPath). Empty when the command
    // has no words.
    static std::vector<std::string> arguments(const std::string& prefix, const std::string& command);

    // The file to run for a program word. Backslashes count as directory separators. A word
    // with a directory part, or any word after a non-empty prefix, names one file; a bare
    // word is looked up along PATH only (empty when not found there). A name ending in ".exe" that does not
    // exist runs the program of the same name without ".exe" when that one exists.
    static std::string programPath(const std::string& prefix, const std::string& program);

    // The name under which a started child is registered: the command up to its first
    // blank, lower-cased.
    static std::string registryName(const std::string& command);
};
