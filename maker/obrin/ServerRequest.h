#pragma once

#include <cstdint>
#include <optional>
#include <string>

// One message read from the server's queue, checked and split. Only what a request of its
// opcode needs is filled: the data queue of PCO_CONNECT, entity and text of PCO_SEND_PRIM.
// wellFormed is false when the payload does not hold what the opcode needs.
struct ServerRequest {
    std::uint16_t opcode = 0;
    std::string sender;
    std::string dataQueue;
    std::string entity;
    std::string text;
    bool wellFormed = true;

    // Nothing when the bytes are no queue message or carry no sender to answer.
    static std::optional<ServerRequest> parse(const std::uint8_t* bytes, int length);
};

// What a command text sent to a stack entity asks of the simulated stack.
struct StackCommand {
    enum class Kind { EmReport, VersionRequest, Other };
    Kind kind = Kind::Other;
    std::uint32_t mask = 0; // EmReport: the classes asked for

    // "CONFIG AT%EM=<mode>,<mask>" to MMI (decimal numbers) is a report request;
    // "STR2INDVERSION" to TST asks for the table version; everything else is only acknowledged.
    static StackCommand classify(const std::string& entity, const std::string& text);
};
