/*
 * Makes two things of one prefix and command: a text for the record and the word list that is
 * really started. The text is only joined and tidied, while the word list has its first word
 * resolved to a file on disk, either below the prefix, by its own path or along PATH. Both the
 * resolved path and the PATH search go through existingVariant, which also tries the name without
 * ".exe". No state is kept between calls.
 */
#include "testif/ProcessCommandLine.h"

#include "platform/CommandLineWords.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sys/stat.h>

namespace {

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The search goes on behind the inserted text, so a replacement that contains from is not replaced
// again. from must not be empty, since an empty match would never run out.
void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

std::string withSlashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// The check for a regular file keeps out directories, which usually carry the execute permission
// too.
bool isProgramFile(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool endsWithExe(const std::string& name)
{
    // The size must exceed 4, so the bare name ".exe" is not cut down to nothing.
    return name.size() > 4 && lowerCase(name.substr(name.size() - 4)) == ".exe";
}

// The file itself when it exists, else its name without ".exe" when only that one exists.
std::string existingVariant(const std::string& path)
{
    if (isProgramFile(path)) {
        return path;
    }
    if (endsWithExe(path)) {
        const std::string bare = path.substr(0, path.size() - 4);
        if (isProgramFile(bare)) {
            return bare;
        }
    }
    return {};
}

std::string searchPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string directories = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= directories.size()) {
        // For the last entry find returns npos, which min turns into the full size. With "/a:/b"
        // start goes 0, 3, 6, and 6 is past the size of 5, which ends the loop.
        const size_t end = std::min(directories.find(':', start), directories.size());
        const std::string directory = directories.substr(start, end - start);
        start = end + 1;
        // An empty entry would mean the current directory, which is never searched implicitly.
        if (directory.empty()) {
            continue;
        }
        const std::string found = existingVariant(directory + "/" + program);
        if (!found.empty()) {
            return found;
        }
    }
    return {};
}

} // namespace

std::string ProcessCommandLine::build(const std::string& prefix, const std::string& command)
{
    if (prefix.empty()) {
        return command;
    }
    std::string line = prefix + "\\";
    // One pass is not enough: three backslashes become two, because the search resumes behind the
    // one just written. The second pass makes them one.
    while (line.find("\\\\") != std::string::npos) {
        replaceAll(line, "\\\\", "\\");
    }
    line.erase(std::remove(line.begin(), line.end(), '"'), line.end());
    return line + command;
}

std::vector<std::string> ProcessCommandLine::arguments(const std::string& prefix, const std::string& command)
{
    std::vector<std::string> words = commandLineWords(command);
    if (!words.empty()) {
        words.front() = programPath(prefix, words.front());
    }
    return words;
}

// With the prefix "/opt/x" the word "bin\run.exe" becomes "/opt/x/bin/run.exe", or
// "/opt/x/bin/run" when only that program exists. Quotes are removed from the prefix only.
std::string ProcessCommandLine::programPath(const std::string& prefix, const std::string& program)
{
    std::string directory = prefix;
    directory.erase(std::remove(directory.begin(), directory.end(), '"'), directory.end());
    directory = withSlashes(directory);
    const std::string name = withSlashes(program);
    std::string path;
    if (!directory.empty()) {
        path = directory + (directory.back() == '/' ? "" : "/") + name;
    } else if (name.find('/') != std::string::npos) {
        path = name;
    } else {
        const std::string found = searchPath(name);
        return found; // empty when not found: nothing runs from the current directory by chance
    }
    const std::string found = existingVariant(path);
    // When neither variant exists the path asked for is returned, so only a failed PATH search
    // gives an empty result.
    return found.empty() ? path : found;
}

std::string ProcessCommandLine::registryName(const std::string& command)
{
    // "Duvik.exe -x" gives "duvik.exe"; without a blank the whole command is taken. closeProgram
    // lower-cases its name as well before it searches the registry.
    return lowerCase(command.substr(0, command.find(' ')));
}
