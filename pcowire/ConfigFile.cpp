/*
 * Keeps sections and their entries in parallel lists and moves them to and from the text file.
 * load cuts the content into lines, and takeLine turns each entry line into a removal followed by
 * setValue, the same call the program uses for its own changes. The pinned flag links the two:
 * setValue raises it when it overwrites an entry, and a reload skips entries that carry it. save
 * reloads first and then replaces the file with the output of formatted.
 */
#include "pcowire/ConfigFile.h"

#include "pcowire/ConfigFileIo.h"

#include <cstdio>

namespace {

// In these texts "key" means the section and "value" means the entry.
constexpr const char* kMissingSectionText = "Unable to locate specified key.";
constexpr const char* kMissingEntryText = "Unable to locate specified value.";
constexpr const char* kOpenFailedText = "Unable to open ini file.";

bool storable(const std::string& text)
{
    // With the limit of 624, the longest text stored has 623 bytes.
    return !text.empty() && text.size() < ConfigFile::kMaxTextLength;
}

std::string trimmedBlanks(const std::string& text)
{
    // Strips spaces alone; tabs stay part of the section name.
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

} // namespace

bool ConfigFile::load(bool reloading)
{
    if (fileName_.empty())
        return false;
    std::string content;
    // The ".default" file is tried when the first one cannot be read. readRegularFile clears
    // content on entry, so nothing of a failed first read is left in it.
    if (!ConfigFileIo::readRegularFile(fileName_, content) &&
        !ConfigFileIo::readRegularFile(fileName_ + ".default", content)) {
        errorText_ = kOpenFailedText;
        return false;
    }
    if (!reloading)
        std::printf("sourcing %s ...\n", fileName_.c_str());

    std::string currentSection;
    std::size_t start = 0;
    while (start < content.size()) {
        auto end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        std::string line = content.substr(start, end - start);
        // Without a final newline, end is content.size(), so start moves past it and the loop ends
        // after this line.
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > kMaxLineLength)
            line.resize(kMaxLineLength);
        takeLine(line, currentSection, reloading);
    }
    return true;
}

void ConfigFile::takeLine(const std::string& line, std::string& currentSection, bool reloading)
{
    if (line.empty())
        return;
    // Spaces inside the brackets are dropped, so "[ Main ]" opens "Main". Entries before the first
    // section line have an empty section name, which setValue refuses.
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
        currentSection = trimmedBlanks(line.substr(1, line.size() - 2));
        return;
    }
    const auto equals = line.find('=');
    if (equals == std::string::npos)
        return;
    // The name and the value are taken exactly as written, spaces included. Only the first "="
    // separates them, so "a=b=c" gives the value "b=c".
    const std::string name = line.substr(0, equals);
    if (reloading && isPinned(currentSection, name))
        return;
    // Removing the entry first makes setValue add it as new and unpinned. Overwriting it in place
    // would pin it, and later reloads would then ignore the file. The entry moves to the end of
    // its section as a result.
    removeValue(currentSection, name);
    setValue(currentSection, name, line.substr(equals + 1), true);
}

bool ConfigFile::save()
{
    if (fileName_.empty())
        return false;
    // The result is ignored because the file may not exist yet; the entries held in memory are
    // written all the same.
    load(true);
    return ConfigFileIo::replaceFile(fileName_, formatted());
}

std::string ConfigFile::formatted() const
{
    std::string text;
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const ConfigSection& section = sections_[s];
        // removeValue can leave a section without entries, and such a section is not written.
        if (section.names.empty())
            continue;
        text += "[" + sectionNames_[s] + "]\n";
        for (std::size_t e = 0; e < section.names.size(); ++e)
            text += section.names[e] + "=" + section.values[e] + "\n";
        text += "\n";
    }
    return text;
}

std::string ConfigFile::getValue(const std::string& section, const std::string& name)
{
    int s = -1;
    int e = -1;
    if (!locate(section, name, s, e))
        return {};
    return sections_[s].values[e];
}

bool ConfigFile::setValue(const std::string& section, const std::string& name, const std::string& value,
                          bool create)
{
    if (!storable(section) || !storable(name) || !storable(value))
        return false;
    int s = findSection(section);
    if (s < 0) {
        if (!create)
            return false;
        // Both lists grow together, since an index from findSection is used in either of them.
        sections_.emplace_back();
        sectionNames_.push_back(section);
        s = static_cast<int>(sections_.size()) - 1;
    }
    ConfigSection& target = sections_[s];
    const int e = findEntry(s, name);
    if (e >= 0) {
        target.values[e] = value;
        // An overwritten entry is pinned even if the value is the same as before.
        target.pinned[e] = true;
        return true;
    }
    if (!create)
        return false;
    target.values.push_back(value);
    target.names.push_back(name);
    // A new entry starts unpinned, so a reload replaces it if the file holds the same name;
    // setPinned can prevent that.
    target.pinned.push_back(false);
    return true;
}

bool ConfigFile::setIntValue(const std::string& section, const std::string& name, int value, bool create)
{
    return setValue(section, name, std::to_string(value), create);
}

bool ConfigFile::setPinned(const std::string& section, const std::string& name, bool pinned)
{
    int s = -1;
    int e = -1;
    if (!locate(section, name, s, e))
        return false;
    sections_[s].pinned[e] = pinned;
    return true;
}

bool ConfigFile::isPinned(const std::string& section, const std::string& name)
{
    int s = -1;
    int e = -1;
    return locate(section, name, s, e) && sections_[s].pinned[e];
}

bool ConfigFile::removeValue(const std::string& section, const std::string& name)
{
    const int s = findSection(section);
    // A missing section gives -1, which findEntry accepts and answers with -1. The emptied section
    // stays in the list, so the indexes of the other sections do not shift.
    const int e = findEntry(s, name);
    if (e < 0)
        return false;
    ConfigSection& target = sections_[s];
    target.values.erase(target.values.begin() + e);
    target.names.erase(target.names.begin() + e);
    target.pinned.erase(target.pinned.begin() + e);
    return true;
}

int ConfigFile::findSection(const std::string& name) const
{
    for (std::size_t s = 0; s < sectionNames_.size(); ++s)
        if (sectionNames_[s] == name)
            return static_cast<int>(s);
    return -1;
}

int ConfigFile::findEntry(int section, const std::string& name) const
{
    if (section < 0 || static_cast<std::size_t>(section) >= sections_.size())
        return -1;
    const auto& names = sections_[section].names;
    for (std::size_t e = 0; e < names.size(); ++e)
        if (names[e] == name)
            return static_cast<int>(e);
    return -1;
}

bool ConfigFile::locate(const std::string& section, const std::string& name, int& sectionIndex,
                        int& entryIndex)
{
    sectionIndex = findSection(section);
    if (sectionIndex < 0) {
        // A successful lookup does not clear errorText_, so the text matters only after a failed
        // call.
        errorText_ = kMissingSectionText;
        return false;
    }
    entryIndex = findEntry(sectionIndex, name);
    if (entryIndex < 0) {
        errorText_ = kMissingEntryText;
        return false;
    }
    return true;
}
