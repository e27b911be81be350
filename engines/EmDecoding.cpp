/*
 * Applies the field table to one class at a time: decoding an answer, blanking a class without
 * one, and telling whether a class is worth requesting. All three scan emFieldTable for rows of
 * the class, and blanking and requesting go by the wanted marks that markWantedFields() sets from
 * the item list. Reading the answer itself is left to EmFieldDecoder.
 */
#include "engines/EmDecoding.h"

#include "engines/AtEngineState.h"
#include "engines/EmFieldDecoder.h"
#include "engines/EmFieldTable.h"
#include "engines/EmTransName.h"

namespace {

constexpr int kFirstEmClass = 1;
constexpr int kLastEmClass = 8;

// Keeps out class 0 as well, which would otherwise match the rows that belong to no class.
bool isEmClass(int emClass)
{
    return emClass >= kFirstEmClass && emClass <= kLastEmClass;
}

bool isReadByItself(const EmField& field)
{
    return field.role == EmRole::Decoded || field.role == EmRole::Uncounted;
}

void blankField(KVTChannel& channel, const EmField& field)
{
    // A single field runs the loop once with index -1, the index that stands for no cell; a
    // neighbour field runs it for each cell from 0.
    const int firstIndex = field.isNeighbourField() ? 0 : -1;
    const int endIndex = field.isNeighbourField() ? static_cast<int>(kNeighbourCellCount) : 0;
    for (int index = firstIndex; index < endIndex; ++index) {
        channel.setText(field.name, EmFieldDecoder::kBlankValue, index);
        if (field.deliversText())
            channel.setText(EmTransName(field.name).c_str(), EmFieldDecoder::kBlankValue, index);
    }
}

} // namespace

void decodeEmClass(KVTChannel& channel, AtEngineState& state, int emClass, std::string_view answer)
{
    if (!isEmClass(emClass))
        return;
    EmFieldDecoder decoder(channel, state, answer);
    std::size_t row = 0;
    while (row < kEmFieldCount) {
        const EmField& field = emFieldTable[row];
        // Only skipped rows are stepped over here. decodeField() moves row on itself, by more than
        // one for a group, so a second increment would lose a field.
        if (field.emClass != emClass || !isReadByItself(field))
            ++row;
        else if (!decoder.decodeField(row))
            return;
    }
}

void blankEmClass(KVTChannel& channel, const AtEngineState& state, int emClass)
{
    if (!isEmClass(emClass))
        return;
    for (std::size_t row = 0; row < kEmFieldCount; ++row) {
        const EmField& field = emFieldTable[row];
        // The same test as in classWanted(), so an uncounted row is not blanked even when it is
        // wanted.
        if (field.emClass == emClass && field.countsForClass() && state.isWanted(row))
            blankField(channel, field);
    }
    // One update closes the whole class, whereas the decoder ends an update per delivered field.
    channel.endUpdate();
}

bool classWanted(const AtEngineState& state, int emClass)
{
    if (!isEmClass(emClass))
        return false;
    for (std::size_t row = 0; row < kEmFieldCount; ++row) {
        const EmField& field = emFieldTable[row];
        if (field.emClass == emClass && field.countsForClass() && state.isWanted(row))
            return true;
    }
    return false;
}

void markWantedFields(AtEngineState& state, const ItemList& itemIds)
{
    for (const std::string& itemId : itemIds) {
        if (const auto row = findEmFieldRow(itemId))
            state.setWanted(*row);
    }
}

void resetEmFieldTable(AtEngineState& state)
{
    state.reset();
}
