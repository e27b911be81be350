#pragma once

#include <cstdint>
#include <string_view>

// One uplink radio block of a condensed line, unpacked from its byte.
struct UplinkEntry {
    enum Payload : std::uint8_t { NotGranted = 0, PollResponse = 1, Data = 2, NotApplicable = 3 };

    std::uint8_t payload = NotGranted;
    bool transmitAllowed = false;
    bool pollRejected = false;
    std::uint8_t codingScheme = 0;

    static UplinkEntry fromByte(std::uint8_t byte);

    // Empty for coding schemes 9 to 15, which have no text.
    std::string_view codingSchemeText() const;
    std::string_view transmitAllowedText() const;
    // Empty for NotGranted: such entries are not written.
    std::string_view payloadText() const;
};
