// Splits arbitrary bytes into trace texts at each NUL (the texts arrive as C strings) and parses
// each on a fresh engine, checking what it stores against the text: -1 stores nothing; 0 stores
// the rest after the first colon under the prefix; otherwise as many fields as it reports, each
// under "<prefix>.<name>" with a value free of letters and line ends taken from the text. Then
// all texts go through one engine together, as the traces of one poll do.
#include "engines/PcoEmEngine.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

bool endsValue(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '\r' || c == '\n';
}

void checkFields(const std::string& text, int result, const std::map<std::string, TraceField>& fields)
{
    const std::size_t colon = text.find(':');
    if (result == -1) {
        require(text.empty() || colon == std::string::npos);
        require(fields.empty());
        return;
    }
    require(colon != std::string::npos);
    const std::string prefix = text.substr(0, colon);
    if (result == 0) {
        require(fields.size() == 1);
        require(fields.begin()->first == prefix);
        require(fields.begin()->second.value == text.substr(colon + 1));
        return;
    }
    int stored = 0;
    for (const auto& [key, field] : fields) {
        require(key == prefix + "." + field.name);
        std::vector<const TraceField*> occurrences{&field};
        for (const TraceField& repeat : field.repeats)
            occurrences.push_back(&repeat);
        for (const TraceField* occurrence : occurrences) {
            require(occurrence->prefix == prefix && occurrence->name == field.name);
            require(text.find(occurrence->value) != std::string::npos);
            for (char c : occurrence->value)
                require(!endsValue(c));
            ++stored;
        }
    }
    require(stored == result);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> texts;
    for (std::size_t start = 0;;) {
        const std::size_t end = input.find('\0', start);
        texts.push_back(input.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    for (const std::string& text : texts) {
        PcoEmEngine engine;
        checkFields(text, engine.parseTrace(text), engine.receivedFields());
    }
    PcoEmEngine together;
    for (const std::string& text : texts)
        together.parseTrace(text);
    return 0;
}
