// Any bytes a peer may send to the simulated cellular module, fed in pieces as reads deliver
// them, with the fault switches the first bytes pick: the command line must neither crash nor
// grow without bound.
#include "sim/ModemDevice.h"
#include "sim/SimulatorOptions.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    SimulatorOptions options;
    options.seed = data[0];
    const ModemDialect dialects[] = {ModemDialect::Generic, ModemDialect::Quectel, ModemDialect::SimcomCpsi,
                                     ModemDialect::SimcomCeng};
    options.dialect = dialects[data[1] % 4];
    options.urcs = data[1] & 0x04;
    options.noService = data[1] & 0x08;
    options.simcomTenths = data[1] & 0x10;
    options.quectelRxlevIndex = data[1] & 0x20;
    options.hangUpAfter = data[1] >> 6;
    options.speedKmh = 3000;
    options.errorCommands = {"AT+CSQ"};
    options.cmeErrorCommands = {{"AT+CESQ", 4}};
    options.timeoutCommands = {"AT+CGREG?"};
    ModemDevice modem(options);

    std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    std::vector<Reply> replies;
    while (!rest.empty()) {
        const std::size_t piece =
            std::min<std::size_t>(rest.size(), 1 + static_cast<unsigned char>(rest.front()) % 64);
        const std::size_t taken = modem.commandLine().receive(rest.substr(0, piece), replies);
        rest.remove_prefix(taken == 0 ? piece : taken);
        if (replies.size() > 64)
            replies.clear();
    }
    return 0;
}
