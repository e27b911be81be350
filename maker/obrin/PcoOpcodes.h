#pragma once

#include <cstdint>

// Opcodes of the queue messages between the trace server and its clients, the protocol
// states a server reports, and the error codes it may answer with.
namespace pco {

enum Opcode : std::uint16_t {
    kConnect = 0x1E01,
    kDisconnect = 0x1E02,
    kViewStart = 0x1E03,
    kViewStop = 0x1E04,
    kLogFile = 0x1E06,
    kExit = 0x1E0B,
    kTrace = 0x1E0D,
    kServerState = 0x1E0F,
    kAck = 0x1E10,
    kError = 0x1E11,
    kStopTestSession = 0x1E12,
    kStartTestSession = 0x1E13,
    kSendPrim = 0x1E16,
    kSetSessionPath = 0x1E1A,
    kReloadConfig = 0x1F07,
};

enum ServerState : std::uint8_t {
    kTextProtocol = 30,   // traces as PCO_TRACE queue messages carrying text records
    kBinaryProtocol = 35, // traces as binary messages with a trailer
};

enum ErrorCode : std::uint8_t {
    kErrorTestInterfaceUnavailable = 32,
};

// The queue the server reads unless it is told another name.
inline constexpr const char* kDefaultServerQueue = "PCOS";

} // namespace pco
