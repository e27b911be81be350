// The modem line layer over any byte stream: commands begin and time out between reads, the
// reads themselves are arbitrary (partial lines, URCs, binary noise).
#include "modem/ModemLineReader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

constexpr std::array kCommands{"AT",        "ATE0",     "AT+CGMI",   "AT+CREG?",
                               "AT+CEREG?", "AT+COPS?", "AT+CREG=2", "AT+CSQ",
                               "AT+CESQ",   "AT+CPSI?", "AT+CENG?",  "AT+QENG=\"servingcell\""};

} // namespace

// Byte 0x00 ends a read; 0x01 followed by a byte begins that command; 0x02 abandons it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ModemLineReader reader;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    for (std::size_t at = 0; at <= input.size(); ++at) {
        const bool end = at == input.size();
        const char c = end ? '\0' : input[at];
        if (!end && c != '\0' && c != '\1' && c != '\2')
            continue;
        reader.feed(input.substr(start, at - start));
        if (c == '\1' && at + 1 < input.size()) {
            ++at;
            reader.beginCommand(kCommands[static_cast<unsigned char>(input[at]) % kCommands.size()]);
        } else if (c == '\2') {
            reader.abandonCommand();
        }
        start = at + 1;
        if (std::optional<ModemAnswer> answer = reader.takeAnswer()) {
            if (answer->lines.size() > ModemLineReader::kMaxAnswerLines)
                __builtin_trap();
        }
        for (const std::string& urc : reader.takeUrcs()) {
            if (urc.size() > ModemLineReader::kMaxLineLength)
                __builtin_trap();
            ModemLineReader::isRegistrationUrc(urc);
        }
    }
    return 0;
}
