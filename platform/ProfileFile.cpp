/*
 * Reads and edits text files of sections and key=value lines. The whole text stays in text_, and
 * each query parses it anew into Line records that hold offsets into it. A change touches only the
 * line concerned, so comments, order and line breaks elsewhere are kept. Changes stay in memory
 * until save() replaces the file through a temporary one; the static functions taking a path load
 * the file on every call.
 */
#include "platform/ProfileFile.h"

#include "platform/LinkTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

// The offsets hold only until text_ changes. For "a=1\r\n" at the start of the text, begin is 0,
// contentEnd 3 and end 5.
struct ProfileFile::Line {
    enum Kind { Other, Section, Key };
    std::size_t begin = 0;
    std::size_t contentEnd = 0; // before the line break
    std::size_t end = 0;        // after the line break
    Kind kind = Other;
    std::string name; // section or key name, trimmed, as spelled in the file
    std::string value;
};

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Works on ASCII letters only and ignores the locale, so names with other characters must match
// byte for byte.
char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    }
    return true;
}

std::string_view withoutQuotes(std::string_view value)
{
    // The size check keeps a lone quote character from serving as both the opening and the closing
    // one.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

bool hasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Reading trims names, so one stored with outer blanks could never be found again under that
// spelling.
bool isStorableName(std::string_view name)
{
    return !name.empty() && !hasLineBreak(name) && trimmed(name).size() == name.size();
}

// Sorts a line by its first character after blanks. "[ Main ] x" is the section Main, and without
// a closing bracket the rest of the line is the name. A line without an equals sign is a key with
// an empty value. Empty lines and comments keep the kind Other.
void classify(std::string_view content, ProfileFile::Line& line)
{
    const std::string_view body = trimmed(content);
    if (body.empty() || body.front() == ';')
        return;
    if (body.front() == '[') {
        const std::size_t close = body.find(']');
        line.kind = ProfileFile::Line::Section;
        line.name = trimmed(body.substr(1, close == std::string_view::npos ? body.npos : close - 1));
        return;
    }
    const std::size_t equals = body.find('=');
    line.kind = ProfileFile::Line::Key;
    line.name = trimmed(body.substr(0, equals));
    if (equals != std::string_view::npos)
        line.value = withoutQuotes(trimmed(body.substr(equals + 1)));
    // A line such as "=5" has no name to look up, so it is left alone like a comment.
    if (line.name.empty())
        line.kind = ProfileFile::Line::Other;
}

} // namespace

std::optional<ProfileFile> ProfileFile::load(const std::string& path)
{
    // Binary mode keeps carriage returns in the text, so the file's line breaks survive a later
    // save.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream content;
    content << file.rdbuf();
    if (file.bad())
        return std::nullopt;
    return ProfileFile(std::move(content).str());
}

// The records cover the text without gaps. Only the last one can lack a line feed; its end then
// equals the text size, which setValue() uses to see that a break must be added.
std::vector<ProfileFile::Line> ProfileFile::lines() const
{
    std::vector<Line> result;
    std::size_t position = 0;
    while (position < text_.size()) {
        Line line;
        line.begin = position;
        const std::size_t feed = text_.find('\n', position);
        line.end = feed == std::string::npos ? text_.size() : feed + 1;
        line.contentEnd = feed == std::string::npos ? text_.size() : feed;
        if (line.contentEnd > line.begin && text_[line.contentEnd - 1] == '\r')
            --line.contentEnd;
        classify(std::string_view(text_).substr(line.begin, line.contentEnd - line.begin), line);
        result.push_back(std::move(line));
        position = result.back().end;
    }
    return result;
}

// The first line break decides for the whole file; a text without any gets a plain line feed.
std::string ProfileFile::lineBreak() const
{
    const std::size_t feed = text_.find('\n');
    return feed != std::string::npos && feed > 0 && text_[feed - 1] == '\r' ? "\r\n" : "\n";
}

std::vector<std::string> ProfileFile::sectionNames() const
{
    std::vector<std::string> names;
    for (const Line& line : lines()) {
        if (line.kind == Line::Section)
            names.push_back(line.name);
    }
    return names;
}

// Only the first section of that name is searched, and the first matching key in it wins. The next
// section header ends the search.
std::optional<std::string> ProfileFile::value(std::string_view section, std::string_view key) const
{
    bool inSection = false;
    bool sectionSeen = false;
    for (const Line& line : lines()) {
        if (line.kind == Line::Section) {
            if (inSection)
                return std::nullopt;
            inSection = !sectionSeen && sameIgnoringCase(line.name, trimmed(section));
            sectionSeen = sectionSeen || inSection;
        } else if (inSection && line.kind == Line::Key && sameIgnoringCase(line.name, trimmed(key))) {
            return line.value;
        }
    }
    return std::nullopt;
}

// Replaces the key's line if the section has one, else adds a line to the section, else appends a
// new section. All offsets come from one parse made before the change, so only one place may be
// edited with them.
bool ProfileFile::setValue(std::string_view section, std::string_view key, std::string_view value)
{
    // Refuses what would read back differently: a bracket would end the section name early, an
    // equals sign would split the key, and a leading semicolon or bracket would turn the key into
    // a comment or header.
    if (!isStorableName(section) || section.find(']') != std::string_view::npos || !isStorableName(key) ||
        key.find('=') != std::string_view::npos || key.front() == ';' || key.front() == '[' ||
        hasLineBreak(value))
        return false;
    const std::vector<Line> all = lines();
    const std::string newLine = lineBreak();
    const Line* header = nullptr;
    const Line* lastInSection = nullptr; // last line of the section that is not blank
    for (const Line& line : all) {
        if (line.kind == Line::Section) {
            if (header != nullptr)
                break;
            if (sameIgnoringCase(line.name, section))
                header = lastInSection = &line;
            continue;
        }
        if (header == nullptr)
            continue;
        if (line.kind == Line::Key && sameIgnoringCase(line.name, key)) {
            // Compared without quotes, so a line k="v" keeps its quotes when v is set again.
            if (line.value == value)
                return true;
            // Keeps the key as the file spells it, but drops indentation, quotes and blanks around
            // the equals sign. The range stops before the line break, which therefore stays.
            text_.replace(line.begin, line.contentEnd - line.begin, line.name + "=" + std::string(value));
            return true;
        }
        if (!trimmed(std::string_view(text_).substr(line.begin, line.contentEnd - line.begin)).empty())
            lastInSection = &line;
    }
    const std::string keyLine = std::string(key) + "=" + std::string(value) + newLine;
    if (header != nullptr) {
        // Adding y=2 to section a in "[a]\nx=1\n\n[b]\n" puts it right after x=1, so the blank
        // line still separates the sections.
        std::size_t at = lastInSection->end;
        if (lastInSection->end == lastInSection->contentEnd) { // last line of the file, no break
            text_.insert(at, newLine);
            at += newLine.size();
        }
        text_.insert(at, keyLine);
        return true;
    }
    // Without this the new header would be joined to an unfinished last line.
    if (!text_.empty() && text_.back() != '\n')
        text_ += newLine;
    text_ += "[" + std::string(section) + "]" + newLine + keyLine;
    return true;
}

// Writes a temporary file and renames it over the target, so a reader sees either the old or the
// new contents in full. If any step fails the temporary is removed and the old file stays.
bool ProfileFile::save(const std::string& givenPath) const
{
    const std::string path = linkTarget(givenPath);
    const std::size_t slash = path.rfind('/');
    // The temporary must share the target's folder, since rename does not work across file
    // systems. "conf/a.ini" gives "conf/", and "a.ini" gives "./".
    const std::string folder = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
    std::string temporary = folder + ".profileXXXXXX";
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0)
        return false;
    struct stat existing {};
    // mkstemp creates the file for its owner only, so the old file's permission bits are carried
    // over; a new file gets 0644.
    const mode_t mode = ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
    bool written = ::fchmod(descriptor, mode) == 0;
    std::size_t done = 0;
    while (written && done < text_.size()) {
        // write may take only part of the data, so done marks where the next round goes on.
        const ssize_t count = ::write(descriptor, text_.data() + done, text_.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        written = count > 0;
        done += written ? static_cast<std::size_t>(count) : 0;
    }
    // close comes first in the expression so that it also runs after a failed write. It can itself
    // report a write error, which must prevent the rename.
    written = ::close(descriptor) == 0 && written;
    if (written && ::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(temporary.c_str());
    return false;
}

std::vector<std::string> ProfileFile::sectionNames(const std::string& path)
{
    const std::optional<ProfileFile> file = load(path);
    return file ? file->sectionNames() : std::vector<std::string>{};
}

std::string ProfileFile::readString(const std::string& path, std::string_view section, std::string_view key,
                                    std::string_view defaultValue)
{
    const std::optional<ProfileFile> file = load(path);
    // A key present with an empty value is found and returned empty; the default stands in only
    // for a missing file, section or key.
    std::optional<std::string> found = file ? file->value(section, key) : std::nullopt;
    return found ? std::move(*found) : std::string(defaultValue);
}

bool ProfileFile::writeString(const std::string& path, std::string_view section, std::string_view key,
                              std::string_view value)
{
    std::optional<ProfileFile> file = load(path);
    // A missing file is no error here: editing starts from an empty text and save() creates the
    // file.
    if (!file)
        file.emplace();
    return file->setValue(section, key, value) && file->save(path);
}

std::string ProfileFile::withoutTrailingComment(std::string_view value)
{
    for (std::size_t at = 0; at < value.size(); ++at) {
        // A semicolon starts a comment only at the beginning or after a blank, so "a;b ; c" gives
        // "a;b".
        if (value[at] == ';' && (at == 0 || value[at - 1] == ' ' || value[at - 1] == '\t')) {
            value = value.substr(0, at);
            break;
        }
    }
    const std::size_t first = value.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = value.find_last_not_of(" \t");
    return std::string(value.substr(first, last - first + 1));
}
