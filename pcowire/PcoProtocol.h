#pragma once

#include <cstdint>

// The one table of the trace server's queue protocol, for both of its sides (the server and
// its control and viewer clients): the opcodes of the queue messages, the protocol states a
// server reports, the error codes it may answer with and the name of its queue.
//
// Constants only; usable from any thread.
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
    kAck = 0x1E10,   // the server answers each request with kAck or kError
    kError = 0x1E11, // payload: the refused opcode (u16) and an error code (u8)
    kStopTestSession = 0x1E12,
    kStartTestSession = 0x1E13,
    kSendPrim = 0x1E16,
    kSetSessionPath = 0x1E1A,
    kReloadConfig = 0x1F07,
};

// The one-byte payload of kServerState: the encoding in which traces reach the viewer.
enum ServerState : std::uint8_t {
    kTextProtocol = 30,   // traces as kTrace queue messages carrying text records
    kBinaryProtocol = 35, // traces as binary messages with a trailer
};

enum ErrorCode : std::uint8_t {
    kErrorTestInterfaceUnavailable = 32,
};

// The queue the server reads unless it is told another name.
inline constexpr const char* kDefaultServerQueue = "PCOS";

} // namespace pco
