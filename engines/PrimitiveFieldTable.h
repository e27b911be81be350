#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// How the raw bytes of a primitive field become item values.
enum class PrimitiveDecoder : std::uint8_t {
    LevelByte,  // one unsigned byte v: the item gets v - 110
    BsicByte,   // one unsigned byte b: BSIC_NCC gets (b >> 3) & 7, BSIC_BCC gets b & 7
    Byte,       // one unsigned byte
    Word32,     // one 32-bit word in the machine's byte order
    PlmnDigits, // six digit bytes: PLMN_MCC from the first three, PLMN_MNC from the last two
};

// A field of a test-interface primitive and the item it feeds. `from` and `to` are the sending
// and receiving protocol entities of the primitive.
struct PrimitiveField {
    const char* fieldName;
    const char* itemId;
    std::uint32_t primitiveId;
    const char* from;
    const char* to;
    PrimitiveDecoder decoder;
};

inline constexpr std::size_t kPrimitiveFieldCount = 17;

extern const std::array<PrimitiveField, kPrimitiveFieldCount> primitiveFieldTable;
