/*
 * Reads one answer from front to back and delivers the wanted fields to the channel. decodeField()
 * sends a row to the group, count, neighbour-cell or single-value reading, and all of them share
 * the position in reader_. A field is therefore read even when nobody wants it, or the fields
 * after it would be taken from the wrong place. decodeCount() leaves its number in
 * neighbourCount_, which later decides the cells that are filled and those that are blanked, so
 * the count row must precede the neighbour rows.
 */
#include "engines/EmFieldDecoder.h"

#include "channel/KVTChannel.h"
#include "engines/EmFieldTable.h"
#include "engines/EmTransName.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int kScalarIndex = -1;

} // namespace

EmFieldDecoder::EmFieldDecoder(KVTChannel& channel, AtEngineState& state, std::string_view answer)
    : channel_(channel), state_(state), reader_(answer)
{
}

void EmFieldDecoder::deliver(std::size_t row, const EmConversion& conversion, int index)
{
    const EmField& field = emFieldTable[row];
    if (field.deliversValue())
        channel_.setInt64(field.name, conversion.value, index);
    // hasText is set only when the caller asked for a text and the rule has one, so the
    // presentation needs no second check.
    if (conversion.hasText)
        channel_.setText(EmTransName(field.name).c_str(), conversion.text.c_str(), index);
}

// The colour codes go to this row (network) and to the row after it (base station).
void EmFieldDecoder::deliverBsic(std::size_t row, std::int64_t bsic, int index)
{
    // For example, 43 is 101 011 in binary: 5 goes to this row and 3 to the next. A Bsic row must
    // therefore be followed directly by its partner row.
    channel_.setInt64(emFieldTable[row].name, (bsic >> 3) & 7, index);
    channel_.setInt64(emFieldTable[row + 1].name, bsic & 7, index);
}

void EmFieldDecoder::deliverBlankCell(std::size_t row, int cell)
{
    channel_.setText(emFieldTable[row].name, kBlankValue, cell);
    // The partner row is never read by itself, so it has to be blanked along with this one.
    if (emFieldTable[row].rule == EmRule::Bsic)
        channel_.setText(emFieldTable[row + 1].name, kBlankValue, cell);
}

bool EmFieldDecoder::decodeNumberRule(std::size_t row)
{
    const EmField& field = emFieldTable[row];
    std::int64_t number = 0;
    if (!reader_.readValue(field.tokens, number))
        return false;
    // Checked after the read, because the reader must move past the field either way.
    if (!isWanted(row))
        return true;
    if (field.rule == EmRule::Bsic)
        deliverBsic(row, number, kScalarIndex);
    else
        deliver(row, convertEmNumber(field.rule, number, field.deliversText()), kScalarIndex);
    channel_.endUpdate();
    return true;
}

bool EmFieldDecoder::decodeDigits(std::size_t row)
{
    EmText digits;
    if (!reader_.readDigits(emFieldTable[row].tokens, digits))
        return false;
    if (isWanted(row)) {
        channel_.setText(emFieldTable[row].name, digits.c_str(), kScalarIndex);
        channel_.endUpdate();
    }
    return true;
}

void EmFieldDecoder::decodeLine(std::size_t row)
{
    EmText line;
    if (reader_.readLine(line) && isWanted(row)) {
        channel_.setText(emFieldTable[row].name, line.c_str(), kScalarIndex);
        channel_.endUpdate();
    }
}

bool EmFieldDecoder::decodeSingle(std::size_t row)
{
    switch (emFieldTable[row].rule) {
    case EmRule::Digits: return decodeDigits(row);
    // A line that cannot be read does not end the class, unlike a failed number or digits.
    case EmRule::Line: decodeLine(row); return true;
    default: return decodeNumberRule(row);
    }
}

bool EmFieldDecoder::decodeCount(std::size_t row)
{
    if (!reader_.readValue(emFieldTable[row].tokens, neighbourCount_))
        return false;
    if (isWanted(row)) {
        // Delivered before the count is judged, so a wanted count shows 0 even when the class ends
        // there.
        channel_.setInt64(emFieldTable[row].name, neighbourCount_, kScalarIndex);
        channel_.endUpdate();
    }
    return takeNeighbourCount();
}

// The count is kept for the next answer, so that a fall to 0 blanks the cells once.
bool EmFieldDecoder::takeNeighbourCount()
{
    // With counts of 3, 0 and 0 in successive answers, the second still goes on to the cells and
    // blanks them, while the third ends the class here.
    if (neighbourCount_ == 0 && state_.lastNeighbourCount == 0)
        return false;
    // Clamped because the number read is 64 bits wide and a plain narrowing could turn a large
    // count into 0.
    state_.lastNeighbourCount = static_cast<int>(std::clamp<std::int64_t>(
        neighbourCount_, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    return true;
}

bool EmFieldDecoder::decodeNeighbourCells(std::size_t row)
{
    const EmField& field = emFieldTable[row];
    bool delivered = false;
    bool complete = true;
    for (std::uint32_t cell = 0; cell < kNeighbourCellCount; ++cell) {
        std::int64_t number = 0;
        if (!reader_.readNumber(number)) {
            complete = false;
            break;
        }
        if (!isWanted(row))
            continue;
        const int index = static_cast<int>(cell);
        // With a count of 2, cells 0 and 1 get their numbers and those from 2 on are blanked,
        // although a number was read for each of them.
        if (index >= neighbourCount_)
            deliverBlankCell(row, index);
        else if (field.rule == EmRule::Bsic)
            deliverBsic(row, number, index);
        else
            deliver(row, convertEmNumber(field.rule, number, field.deliversText()), index);
        delivered = true;
    }
    // Cells delivered before a failed read are still published; the false result then ends the
    // class.
    if (delivered)
        channel_.endUpdate();
    return complete;
}

bool EmFieldDecoder::decodeField(std::size_t& row)
{
    const EmField& field = emFieldTable[row];
    // row goes in twice, by value as the group's own row and by reference as the place for the
    // next one, so moving the second leaves the first intact.
    if (field.rule == EmRule::Group)
        return decodeGroup(row, row);
    // Moved on before reading, so the caller's row is already past this field whatever the result.
    const std::size_t current = row++;
    if (field.rule == EmRule::Count)
        return decodeCount(current);
    if (field.isNeighbourField())
        return decodeNeighbourCells(current);
    return decodeSingle(current);
}

bool EmFieldDecoder::decodeGroup(std::size_t row, std::size_t& nextRow)
{
    const EmField& group = emFieldTable[row];
    std::int64_t groupValue = 0;
    std::uint32_t tokensTaken = 0;
    nextRow = row + 1;
    // The members are the rows right after the group, taken until their tokens make up the
    // group's. A group of 5 tokens with members of 3 and 2 ends after two rows, with nextRow at
    // row + 3, so the caller does not read them again.
    for (; tokensTaken < group.tokens && nextRow < kEmFieldCount; ++nextRow) {
        const EmField& member = emFieldTable[nextRow];
        std::int64_t memberValue = 0;
        // Members read before the failure stay delivered; the group's own value is not.
        if (!reader_.readValue(member.tokens, memberValue))
            return false;
        if (isWanted(nextRow)) {
            channel_.setInt64(member.name, memberValue, kScalarIndex);
            channel_.endUpdate();
        }
        // Unwanted members are added too, since the group's value needs the digits of each one.
        groupValue = EmNumberReader::appendDigits(groupValue, memberValue);
        tokensTaken += member.tokens;
    }
    if (isWanted(row)) {
        channel_.setInt64(group.name, groupValue, kScalarIndex);
        channel_.endUpdate();
    }
    return true;
}
