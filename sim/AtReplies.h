#pragma once

// The handset's result codes and answer framing, with the line ends it sends.
namespace AtReplies {

inline constexpr const char* ok = "\r\nOK\r\n";
inline constexpr const char* error = "\r\nERROR\r\n";
// Before the body of an AT%EM answer; its six bytes are what a reader skips to reach the body,
// which begins with a blank.
inline constexpr const char* kEmPrefix = "\r\n%EM:";
inline constexpr const char* kEmEnd = "\r\nOK\r\n";
inline constexpr const char* kRegistrationPrefix = "\r\n+CREG: 0,";
inline constexpr const char* kRegistrationEnd = "\r\n\r\nOK\r\n";

} // namespace AtReplies
