#include "engines/EmDecoding.h"

#include "engines/AtEngineState.h"
#include "engines/EmFieldDecoder.h"
#include "engines/EmFieldTable.h"
#include "engines/EmTransName.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int firstEmClass = 1;
constexpr int lastEmClass = 8;
constexpr const char* blankValue = " ";

bool isEmClass(int emClass)
{
    return emClass >= firstEmClass && emClass <= lastEmClass;
}

bool isReadByItself(const EmField& field)
{
    return field.role == EmRole::Decoded || field.role == EmRole::Uncounted;
}

// A new count of 0 after one of 0 leaves nothing to show or blank, so the cells are not read.
// Otherwise the count is kept, so that a fall to 0 blanks the cells once.
bool takeNeighbourCount(std::int64_t count)
{
    AtEngineState& state = AtEngineState::instance();
    if (count == 0 && state.lastNeighbourCount == 0)
        return false;
    state.lastNeighbourCount = static_cast<int>(
        std::clamp<std::int64_t>(count, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    return true;
}

void blankField(KVTChannel& channel, const EmField& field)
{
    const int firstIndex = field.isNeighbourField() ? 0 : -1;
    const int endIndex = field.isNeighbourField() ? static_cast<int>(neighbourCellCount) : 0;
    for (int index = firstIndex; index < endIndex; ++index) {
        channel.setText(field.name, blankValue, index);
        if (field.deliversText())
            channel.setText(EmTransName(field.name).c_str(), blankValue, index);
    }
}

} // namespace

void decodeEmClass(KVTChannel& channel, int emClass, const std::string& answer)
{
    if (!isEmClass(emClass))
        return;
    EmFieldDecoder decoder(channel, answer);
    std::int64_t neighbourCount = 0;
    std::size_t row = 0;
    while (row < emFieldCount) {
        const EmField& field = emFieldTable[row];
        if (field.emClass != emClass || !isReadByItself(field)) {
            ++row;
            continue;
        }
        bool read = true;
        if (field.rule == EmRule::Group) {
            if (!decoder.decodeGroup(row, row))
                return;
            continue;
        }
        if (field.rule == EmRule::Count)
            read = decoder.decodeCount(row, neighbourCount) && takeNeighbourCount(neighbourCount);
        else if (field.isNeighbourField())
            read = decoder.decodeNeighbourCells(row, neighbourCount);
        else
            read = decoder.decodeSingle(row);
        if (!read)
            return;
        ++row;
    }
}

void blankEmClass(KVTChannel& channel, int emClass)
{
    if (!isEmClass(emClass))
        return;
    const AtEngineState& state = AtEngineState::instance();
    for (std::size_t row = 0; row < emFieldCount; ++row) {
        const EmField& field = emFieldTable[row];
        if (field.emClass == emClass && field.countsForClass() && state.isWanted(row))
            blankField(channel, field);
    }
    channel.endUpdate();
}

bool classWanted(int emClass)
{
    if (!isEmClass(emClass))
        return false;
    const AtEngineState& state = AtEngineState::instance();
    for (std::size_t row = 0; row < emFieldCount; ++row) {
        const EmField& field = emFieldTable[row];
        if (field.emClass == emClass && field.countsForClass() && state.isWanted(row))
            return true;
    }
    return false;
}

void markWantedFields(const ItemList& itemIds)
{
    AtEngineState& state = AtEngineState::instance();
    for (const std::string& itemId : itemIds) {
        if (const auto row = findEmFieldRow(itemId))
            state.setWanted(*row);
    }
}

void resetEmFieldTable()
{
    AtEngineState::instance().reset();
}
