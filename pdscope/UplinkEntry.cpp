/*
 * Splits a byte into bit fields and turns these into text by table lookup. fromByte masks payload
 * to two bits and the coding scheme to four, which matches the 4 and 16 table rows. The lookups
 * check no range, so code that fills the fields by hand must keep to the same limits.
 */
#include "pdscope/UplinkEntry.h"

#include <array>

namespace {

constexpr std::array<std::string_view, 16> kCodingSchemeTexts = {
    "CS_TYPE=NONE        | ",
    "CS_TYPE=N/A         | ",
    "CS_TYPE=CS1 DATA    | ",
    "CS_TYPE=CS1 POLL    | ",
    "CS_TYPE=CS2         | ",
    "CS_TYPE=CS3         | ",
    "CS_TYPE=CS4         | ",
    "CS_TYPE=PRACH  8BIT | ",
    "CS_TYPE=PRACH 11BIT | ",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
};

constexpr std::array<std::string_view, 2> kTransmitAllowedTexts = {
    "TRANSMIT=NOT ALLOWED | ",
    "TRANSMIT=ALLOWED     | ",
};

constexpr std::array<std::string_view, 4> kPayloadTexts = {
    "",
    "PAYLOAD=POLL RESP   \n",
    "PAYLOAD=DATA        \n",
    "PAYLOAD=N/A         \n",
};

} // namespace

// For example 0x26 gives payload 2 (Data), transmitAllowed true, pollRejected false and coding
// scheme 2, whose text is CS1 DATA.
UplinkEntry UplinkEntry::fromByte(std::uint8_t byte)
{
    UplinkEntry entry;
    entry.payload = byte & 0x03;
    entry.transmitAllowed = (byte & 0x04) != 0;
    entry.pollRejected = (byte & 0x08) != 0;
    entry.codingScheme = (byte >> 4) & 0x0f;
    return entry;
}

std::string_view UplinkEntry::codingSchemeText() const
{
    return kCodingSchemeTexts[codingScheme];
}

std::string_view UplinkEntry::transmitAllowedText() const
{
    return kTransmitAllowedTexts[transmitAllowed ? 1 : 0];
}

std::string_view UplinkEntry::payloadText() const
{
    return kPayloadTexts[payload];
}
