#pragma once

#include <string>
#include <vector>

// One named field of an engineering-mode trace text, or one item that the pages want from such
// traces. Item identifiers read "<prefix>.<name>", or the bare prefix for a single-value trace.
struct TraceField {
    std::string prefix;
    std::string name;
    std::string value;
    // Further occurrences of the same key within one poll, in order of arrival.
    std::vector<TraceField> repeats;
    // Wanted items only: how many repeats the previous poll delivered, so that the vector
    // elements they filled can be blanked when fewer arrive.
    int lastRepeatCount = 0;
};
