#pragma once

#include "engines/AtEngineState.h"
#include "engines/EmConversion.h"
#include "engines/EmNumberReader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

class KVTChannel;

// Reads the fields of one answer, one after another, from a single cursor and delivers those
// that some item shows. Each decode step returns false when its read failed: the answer ends
// there and the fields after it are left as they were.
//
// Threads: the channel thread, like everything that reads the wanted marks.
class EmFieldDecoder {
  public:
    // The text that blanks a field's item on the pages.
    static constexpr const char* kBlankValue = " ";

    EmFieldDecoder(KVTChannel& channel, AtEngineState& state, std::string_view answer);

    // Reads the field of `row` (a group with its members) and moves `row` past what it read.
    // False when the class ends here: a failed read, or a neighbour count of 0 after one of 0,
    // which leaves no cell to show or blank.
    bool decodeField(std::size_t& row);

  private:
    bool decodeSingle(std::size_t row);
    // The neighbour count of this answer (the count rule), delivered like a single value.
    bool decodeCount(std::size_t row);
    bool takeNeighbourCount();
    // Six numbers, one per cell: cells below the count get their value, the others the blank.
    bool decodeNeighbourCells(std::size_t row);
    // A group row and the member rows after it; `nextRow` is the first row the group left.
    bool decodeGroup(std::size_t row, std::size_t& nextRow);
    bool isWanted(std::size_t row) const { return state_.isWanted(row); }
    bool decodeNumberRule(std::size_t row);
    bool decodeDigits(std::size_t row);
    void decodeLine(std::size_t row);
    void deliver(std::size_t row, const EmConversion& conversion, int index);
    void deliverBsic(std::size_t row, std::int64_t bsic, int index);
    void deliverBlankCell(std::size_t row, int cell);

    KVTChannel& channel_;
    AtEngineState& state_;
    EmNumberReader reader_;
    std::int64_t neighbourCount_ = 0; // of this answer
};
