#pragma once

#include <cstdint>
#include <string>

// One trace of the simulated stack, before it is put on the wire.
struct StackTrace {
    std::string sender;    // stack entity, at most 5 characters so both encodings carry it whole
    std::string data;      // the text (without NUL), or "%", the index and the argument bytes
    std::uint32_t opc = 0; // 0 for a text trace; a primitive's opcode otherwise
};
