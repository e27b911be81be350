#pragma once

#include <cstdint>
#include <string_view>

// One downlink radio block of a condensed line, unpacked from its byte.
struct DownlinkEntry {
    bool crcError = false;
    bool pollRequested = false;
    std::uint8_t pollOffset = 0; // reserved block period of the poll, relative, 0 to 3
    std::uint8_t destination = 0;
    std::uint8_t payload = 0;

    static DownlinkEntry fromByte(std::uint8_t byte);

    std::string_view destinationText() const;
    std::string_view payloadText() const;
};
