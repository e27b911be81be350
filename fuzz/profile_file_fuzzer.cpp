// Arbitrary bytes as a profile file: every section and key is read back, then one key is set
// and the edit must read back, and setting it again must change nothing.
#include "platform/ProfileFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool plain(const std::string& value)
{
    if (value.find_first_of("\r\n") != std::string::npos)
        return false;
    if (!value.empty() && (value.front() == ' ' || value.front() == '\t' || value.back() == ' ' ||
                           value.back() == '\t' || value.front() == '"' || value.front() == '\''))
        return false;
    return true;
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    // The last line of the input names what to set: "section\tkey\tvalue".
    const std::size_t lastBreak = input.rfind('\n');
    const std::string text = lastBreak == std::string::npos ? input : input.substr(0, lastBreak + 1);
    const std::string order = lastBreak == std::string::npos ? std::string() : input.substr(lastBreak + 1);

    ProfileFile file(text);
    const std::vector<std::string> sections = file.sectionNames();
    for (const std::string& section : sections)
        (void)file.value(section, "KVT_INTERFACE");

    const std::size_t tab1 = order.find('\t');
    const std::size_t tab2 = tab1 == std::string::npos ? tab1 : order.find('\t', tab1 + 1);
    if (tab2 == std::string::npos)
        return 0;
    const std::string section = order.substr(0, tab1);
    const std::string key = order.substr(tab1 + 1, tab2 - tab1 - 1);
    const std::string value = order.substr(tab2 + 1);
    if (!file.setValue(section, key, value)) {
        check(file.text() == text);
        return 0;
    }
    if (plain(value)) {
        check(file.value(section, key) == value);
        // Setting the same value again changes no byte.
        const std::string once = file.text();
        check(file.setValue(section, key, value) && file.text() == once);
    }
    const std::vector<std::string> after = file.sectionNames();
    check(after.size() == sections.size() || after.size() == sections.size() + 1);
    return 0;
}
