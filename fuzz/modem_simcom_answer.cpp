// Reads arbitrary text as a +CPSI line and as a +CENG line.
#include "modem/SimcomEngineeringAnswer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const ServingCellFields cpsi = parseSimcomCpsi(line);
    if (cpsi.state.size() > size || cpsi.band.size() > size + 7)
        std::abort();
    const SimcomCengLine ceng = parseSimcomCengLine(line);
    if (ceng.cell && (*ceng.cell < 0 || *ceng.cell > 6))
        std::abort();
    return 0;
}
