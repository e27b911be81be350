#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A Windows-style profile (INI) file: "[section]" lines and "key=value" lines below them.
// Section and key names match ignoring ASCII case; names and values are trimmed of blanks
// and tabs, and one pair of matching quotes around a value is dropped. Lines before the first
// section and lines starting with ';' belong to no key. The first matching section and the
// first matching key in it count.
//
// Changing a key edits only that key's line (or adds one line, or a new section at the end):
// every other byte of the file stays as it was, line breaks included.
//
// Not thread-safe; each object belongs to one thread. The static file helpers read the file
// anew on every call, as the system's profile functions do.
class ProfileFile {
  public:
    // The text of the file at path; nullopt when it cannot be read (e.g. it does not exist).
    static std::optional<ProfileFile> load(const std::string& path);
    explicit ProfileFile(std::string text = {}) : text_(std::move(text)) {}

    const std::string& text() const { return text_; }
    std::vector<std::string> sectionNames() const;
    // The value of the key; nullopt when the section or the key is absent.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // Sets the key in the section, adding the key or the section when absent. A key whose
    // value is already equal keeps its line untouched. False, with nothing changed, for names
    // or values that a profile line cannot hold (line breaks, '=' or a leading ';' or '[' in a
    // key, ']' in a section, blanks around a name).
    bool setValue(std::string_view section, std::string_view key, std::string_view value);
    // Writes the text to path through a temporary file in the same folder, so a failed write
    // never leaves a cut file behind. False when it cannot be written.
    bool save(const std::string& path) const;

    // Like the system's profile functions on a file: the section names (empty when the file
    // is missing or has none), a value with a default, and writing one key (the file is
    // created when missing).
    static std::vector<std::string> sectionNames(const std::string& path);
    static std::string readString(const std::string& path, std::string_view section, std::string_view key,
                                  std::string_view defaultValue);
    static bool writeString(const std::string& path, std::string_view section, std::string_view key,
                            std::string_view value);

    // A value without the comment that follows it after a blank ("115200   ; the rate" gives
    // "115200"; a value that is only a comment gives the empty text), trimmed. The system's functions keep
    // such comments in the value; settings written in that style use this.
    static std::string withoutTrailingComment(std::string_view value);

    // One line of the text as parsed; defined in the source.
    struct Line;

  private:
    std::vector<Line> lines() const;
    std::string lineBreak() const;

    std::string text_;
};
