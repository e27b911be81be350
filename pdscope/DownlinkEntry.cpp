/*
 * Unpacks one byte into the fields of a downlink block and turns its two-bit codes into
 * fixed-width report text.
 */
#include "pdscope/DownlinkEntry.h"

#include <array>

namespace {

constexpr std::array<std::string_view, 4> kDestinationTexts = {
    "DESTINATION=NO FILT | ",
    "DESTINATION=UNKNOWN | ",
    "DESTINATION=MS      | ",
    "DESTINATION=NOT MS  | ",
};

constexpr std::array<std::string_view, 4> kPayloadTexts = {
    "PAYLOAD=DATA        \n",
    "PAYLOAD=CTRL OPT    \n",
    "PAYLOAD=CTRL NO OPT \n",
    "PAYLOAD=RESERVED    \n",
};

} // namespace

DownlinkEntry DownlinkEntry::fromByte(std::uint8_t byte)
{
    // Example: 0x96 is 10 01 01 1 0 from the top bit, giving payload 2, destination 1, offset 1,
    // poll requested and no CRC error.
    DownlinkEntry entry;
    entry.crcError = (byte & 0x01) != 0;
    entry.pollRequested = (byte & 0x02) != 0;
    entry.pollOffset = (byte >> 2) & 0x03;
    entry.destination = (byte >> 4) & 0x03;
    entry.payload = (byte >> 6) & 0x03;
    return entry;
}

std::string_view DownlinkEntry::destinationText() const
{
    return kDestinationTexts[destination];
}

std::string_view DownlinkEntry::payloadText() const
{
    return kPayloadTexts[payload];
}
