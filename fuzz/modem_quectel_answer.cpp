// Reads arbitrary text as a Quectel serving cell line and as a neighbour line.
#include "modem/QuectelEngineeringAnswer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const ServingCellFields serving = parseQuectelServingCell(line);
    // A serving cell is read only from a line that names one.
    if (!serving.rat.empty() && line.find("servingcell") == std::string_view::npos)
        std::abort();
    if (serving.band.size() > size + 7)
        std::abort();
    const std::optional<NeighbourCellFields> neighbour = parseQuectelNeighbourCell(line);
    if (neighbour && line.find("neighbourcell") == std::string_view::npos)
        std::abort();
    return 0;
}
