// Any bytes a peer may send to the simulated handset, fed in pieces as reads deliver them:
// the command line must neither crash nor grow without bound, whatever the switches.
#include "sim/AtCommandInterpreter.h"
#include "sim/DriveModel.h"
#include "sim/EmReportBuilder.h"
#include "sim/FaultPlan.h"
#include "sim/SimulatorOptions.h"
#include "sim/SubscriberIdentity.h"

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
    options.errorPercent = data[1] % 101;
    options.garbagePercent = data[1] % 7;
    DriveModel drive(options.seed, options.speedKmh);
    SubscriberIdentity identity(options.seed);
    EmReportBuilder reports(drive, identity);
    FaultPlan faults(options);
    AtCommandInterpreter interpreter(drive, reports, faults);

    std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    std::vector<Reply> replies;
    while (!rest.empty()) {
        const std::size_t piece =
            std::min<std::size_t>(rest.size(), 1 + static_cast<unsigned char>(rest.front()) % 64);
        const std::size_t taken = interpreter.receive(rest.substr(0, piece), replies);
        rest.remove_prefix(taken == 0 ? piece : taken);
        if (replies.size() > 64)
            replies.clear();
    }
    return 0;
}
