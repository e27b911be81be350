#pragma once

#include <cstdint>

// How the numbers of a field become its value and its text.
enum class EmRule : std::uint8_t {
    Integer,
    Dbm,
    RxLev,
    Bsic,
    Distance,
    Ber,
    TrueFalse,
    Mfp,
    Minutes,
    OnOff,
    Count,
    Digits,
    Line,
    Group,
};

// Which of value (under the field's name) and text (under "<name>_Trans") a field delivers.
enum class EmPresentation : std::uint8_t {
    Value = 0,
    Text = 1,
    ValueAndText = 2,
};

// How a row takes part in decoding and in its class.
enum class EmRole : std::uint8_t {
    Decoded,   // read in table order and counted for its class
    Uncounted, // read, but neither requests nor blanks its class (the count, the dummies)
    Passive,   // counted for its class but never read by itself (a BCC row, the hop time)
    Unused,    // belongs to no class
};

// One row of the engineering-mode field table. Rows are constant; whether some item shows the
// field (its wanted mark) is engine state, kept apart in AtEngineState.
struct EmField {
    std::uint32_t id;
    const char* name;
    int emClass; // 1 to 8; 0 for a field of no class
    std::uint32_t tokens;
    std::uint32_t perCell; // 0 for a single value, 6 for a neighbour-cell field
    EmPresentation presentation;
    EmRule rule;
    EmRole role;

    bool deliversValue() const { return presentation != EmPresentation::Text; }
    bool deliversText() const { return presentation != EmPresentation::Value; }
    bool isNeighbourField() const { return perCell != 0; }
    bool countsForClass() const { return role == EmRole::Decoded || role == EmRole::Passive; }
};
