#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// One received trace as the wire parsers hand it on: the text (or primitive data) and where it
// came from. text points into the received buffer, or into the STR2IND status text that
// replaced it; it stays valid only while the message is handled.
struct TraceValues {
    const char* text = nullptr;
    std::uint16_t textLength = 0;
    std::uint32_t opc = 0; // primitive opcode; 0 for a text trace
    std::uint32_t word5 = 0;
    std::uint32_t word6 = 0;
    std::uint32_t time = 0;
    std::string sender;
    std::string receiver;

    // A text trace has no opcode, or an opcode with bit 31 set whose low 15 bits are 0x801.
    bool isTextTrace() const { return opc == 0 || ((opc & 0x80000000u) != 0 && (opc & 0x7fffu) == 0x801); }

    // The text as a C string would read it: up to its first NUL, never past textLength.
    std::string_view visibleText() const
    {
        if (text == nullptr)
            return {};
        const std::string_view all(text, textLength);
        return all.substr(0, all.find('\0'));
    }
};

// What a wire parser made of one message.
enum class TraceParseResult {
    Parsed,  // the values are filled
    Ignored, // a well-formed message that carries no trace for the viewer
    Corrupt, // a length or offset in the message points outside the bytes received
};
