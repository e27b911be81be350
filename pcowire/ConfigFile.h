#pragma once

#include "pcowire/ConfigSection.h"

#include <string>
#include <vector>

// A small sectioned text configuration file held in memory: "[Section]" lines and
// "name=value" entries. It loads the file, answers lookups, takes changes and writes the whole
// file back. An entry the program overwrote is pinned: loading the file again (as save does
// first) keeps the program's value, so saving merges it with what others wrote meanwhile.
//
// Not thread-safe: one owner uses an object from one thread.
class ConfigFile {
  public:
    // Longest line read; the rest of a longer line is skipped.
    static constexpr std::size_t kMaxLineLength = 2047;
    // Section names, entry names and values must be shorter than this to be stored.
    static constexpr std::size_t kMaxTextLength = 624;

    ConfigFile() = default;
    virtual ~ConfigFile() = default;

    void setFileName(const std::string& fileName) { fileName_ = fileName; }
    const std::string& fileName() const { return fileName_; }

    // Reads the file, or the file named like it followed by ".default", adding to what is
    // held. When reloading, pinned entries keep their values and nothing is printed.
    bool load(bool reloading);

    // Reloads, then writes everything to the file. False when the file could not be written;
    // the old file is then left unchanged.
    bool save();

    // The whole content in the written format.
    std::string formatted() const;

    std::string getValue(const std::string& section, const std::string& name);
    bool setValue(const std::string& section, const std::string& name, const std::string& value, bool create);
    bool setIntValue(const std::string& section, const std::string& name, int value, bool create);
    bool setPinned(const std::string& section, const std::string& name, bool pinned);
    bool isPinned(const std::string& section, const std::string& name);
    bool removeValue(const std::string& section, const std::string& name);

    int findSection(const std::string& name) const;
    int findEntry(int section, const std::string& name) const;

    const std::string& errorText() const { return errorText_; }

  private:
    // Finds the entry or sets errorText_ as a failed lookup does; false when missing.
    bool locate(const std::string& section, const std::string& name, int& sectionIndex, int& entryIndex);
    void takeLine(const std::string& line, std::string& currentSection, bool reloading);

    std::string fileName_;
    std::vector<ConfigSection> sections_;
    std::vector<std::string> sectionNames_;
    std::string errorText_;
};
