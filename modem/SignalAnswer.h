#pragma once

#include <optional>
#include <string_view>

// The signal answers of 3GPP TS 27.007: AT+CSQ and AT+CESQ, and their mapping to dBm and dB.
// Pure functions; any thread.

struct CsqFields {
    std::optional<int> rssi; // 0..31, 99 unknown
    std::optional<int> ber;  // 0..7, 99 unknown
};

struct CesqFields {
    std::optional<int> rxlev; // 0..63, 99 not available
    std::optional<int> ber;   // 0..7, 99 not available
    std::optional<int> rscp;  // 0..96, 255 not available
    std::optional<int> ecno;  // 0..49, 255 not available
    std::optional<int> rsrq;  // 0..34, 255 not available
    std::optional<int> rsrp;  // 0..97, 255 not available
};

// Read a "+CSQ:" or "+CESQ:" line; another line gives no fields.
CsqFields parseCsq(std::string_view line);
CesqFields parseCesq(std::string_view line);

// The levels the codes stand for; nothing for "unknown" and for codes outside their range.
std::optional<double> csqRssiDbm(std::optional<int> rssi);    // -113 + 2 * rssi
std::optional<int> csqBer(std::optional<int> ber);            // 0..7
std::optional<double> cesqRxlevDbm(std::optional<int> rxlev); // rxlev - 111
std::optional<double> cesqRscpDbm(std::optional<int> rscp);   // rscp - 121
std::optional<double> cesqEcnoDb(std::optional<int> ecno);    // ecno * 0.5 - 24.5
std::optional<double> cesqRsrqDb(std::optional<int> rsrq);    // rsrq * 0.5 - 20
std::optional<double> cesqRsrpDbm(std::optional<int> rsrp);   // rsrp - 141
