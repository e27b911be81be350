/*
 * Translates the raw bytes of one primitive field into integer items on the channel. A row found
 * by field name goes, with the bytes, to decodePrimitiveField, where the row's decoder picks the
 * conversion. Each entry point tests the active flag anew, since it may change between calls, and
 * with an inactive engine nothing is found or shown.
 */
#include "engines/PrimitiveDecoding.h"

#include "channel/KVTChannel.h"

#include <cstring>

namespace {

constexpr int kScalarIndex = -1;
constexpr int kLevelOffset = 110;

bool engineActive(const AtEngineState& engine)
{
    return engine.atEngineActive.load();
}

void decodeBsicByte(KVTChannel& channel, unsigned char bsic)
{
    // Bits 3 to 5 and bits 0 to 2: a byte of 43 gives 5 and 3.
    channel.setInt("BSIC_NCC", (bsic >> 3) & 7, kScalarIndex);
    channel.setInt("BSIC_BCC", bsic & 7, kScalarIndex);
}

// The fourth digit byte is not part of the code.
void decodePlmnDigits(KVTChannel& channel, const unsigned char* digits)
{
    // The bytes hold one digit each: 2, 6, 2, x, 0, 1 give 262 and 1. Six bytes must be readable.
    channel.setInt("PLMN_MCC", digits[0] * 100 + digits[1] * 10 + digits[2], kScalarIndex);
    channel.setInt("PLMN_MNC", digits[4] * 10 + digits[5], kScalarIndex);
}

void decodeWord(KVTChannel& channel, const char* itemId, const unsigned char* bytes)
{
    std::uint32_t word = 0;
    // Copying makes no demand on the alignment of the bytes, which are taken in the host's byte
    // order.
    std::memcpy(&word, bytes, sizeof word);
    channel.setInt(itemId, static_cast<int>(word), kScalarIndex);
}

} // namespace

bool findPrimitiveRoute(const AtEngineState& engine, std::uint32_t primitiveId, std::string_view from,
                        std::string_view to)
{
    if (!engineActive(engine))
        return false;
    for (const PrimitiveField& row : primitiveFieldTable) {
        if (row.primitiveId == primitiveId && from == row.from && to == row.to)
            return true;
    }
    return false;
}

const PrimitiveField* findPrimitiveField(const AtEngineState& engine, std::string_view fieldName)
{
    if (!engineActive(engine))
        return nullptr;
    for (const PrimitiveField& row : primitiveFieldTable) {
        if (fieldName == row.fieldName)
            return &row;
    }
    return nullptr;
}

void decodePrimitiveField(KVTChannel& channel, const AtEngineState& engine, const PrimitiveField* row,
                          const void* fieldBytes)
{
    // A null row, as the lookup gives for an unknown name, ends here without an update.
    if (!engineActive(engine) || row == nullptr || fieldBytes == nullptr)
        return;
    const auto* bytes = static_cast<const unsigned char*>(fieldBytes);
    switch (row->decoder) {
    case PrimitiveDecoder::LevelByte:
        // A byte of 50 gives -60.
        channel.setInt(row->itemId, bytes[0] - kLevelOffset, kScalarIndex);
        break;
    case PrimitiveDecoder::BsicByte: decodeBsicByte(channel, bytes[0]); break;
    case PrimitiveDecoder::Byte: channel.setInt(row->itemId, bytes[0], kScalarIndex); break;
    case PrimitiveDecoder::Word32: decodeWord(channel, row->itemId, bytes); break;
    case PrimitiveDecoder::PlmnDigits: decodePlmnDigits(channel, bytes); break;
    }
    channel.endUpdate();
}
