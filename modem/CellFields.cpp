/*
 * Converts raw cell values from engineering answers to dBm levels and band names; a value outside
 * the known ranges gives an empty result.
 */
#include "modem/CellFields.h"

#include "modem/AnswerFields.h"

namespace {

constexpr std::int64_t highestRxlevIndex = 63;
constexpr std::int64_t rxlevIndexOffset = 111;

bool within(std::int64_t value, std::int64_t low, std::int64_t high)
{
    return value >= low && value <= high;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

std::optional<double> gsmRxlevDbm(std::optional<std::int64_t> rxlev)
{
    if (!rxlev)
        return std::nullopt;
    if (*rxlev < 0)
        return static_cast<double>(*rxlev);
    // Index 30 gives 30 - 111 = -81 dBm; 99 lies above the index range and gives nothing.
    if (*rxlev <= highestRxlevIndex)
        return static_cast<double>(*rxlev - rxlevIndexOffset);
    return std::nullopt;
}

std::string gsmBandFromArfcn(std::optional<std::int64_t> arfcn, bool pcsBand)
{
    if (!arfcn)
        return {};
    const std::int64_t n = *arfcn;
    if (within(n, 0, 124) || within(n, 975, 1023))
        return "EGSM900";
    if (within(n, 128, 251))
        return "GSM850";
    // Must come before the DCS test, whose range contains this one: with the flag, 600 is PCS1900
    // while 850 is still DCS1800.
    if (pcsBand && within(n, 512, 810))
        return "PCS1900";
    if (within(n, 512, 885))
        return "DCS1800";
    return {};
}

std::string lteBandText(std::string_view band)
{
    band = trimBlanks(band);
    // Walks back over the trailing digits: "EUTRAN-BAND18" leaves "18" and gives "B18".
    std::size_t start = band.size();
    while (start > 0 && isDigit(band[start - 1]))
        --start;
    const std::optional<std::int64_t> number = decimalValue(band.substr(start));
    if (!number)
        return {};
    return "B" + std::to_string(*number);
}
