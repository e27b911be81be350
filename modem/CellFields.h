#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The serving and neighbour cells as the makers' engineering answers describe them, already in
// the units and texts of the cell.* and nb.* items (dBm and dB, decimal identities, band texts).
// Plain values, free to copy between threads. Every member has its default initializer, so a
// designated initializer may name only the fields it sets.

struct ServingCellFields {
    // "GSM", "UMTS", "LTE" or "NR"; empty when the answer holds no serving cell (searching, no
    // service, a format not read), and then only `state` may be set.
    std::string rat{};
    std::string state{}; // the cell.state text, empty when not given
    std::string mcc{};
    std::string mnc{};
    std::optional<std::int64_t> lac{}; // GSM and UMTS
    std::optional<std::int64_t> tac{}; // LTE and NR
    std::optional<std::int64_t> cellId{};
    std::optional<std::int64_t> channel{};
    std::string band{};
    std::optional<std::int64_t> bsic{};
    std::optional<std::int64_t> pci{};
    std::optional<double> rxlevDbm{};
    std::optional<double> rsrpDbm{};
    std::optional<double> rsrqDb{};
    std::optional<double> rssiDbm{};
    std::optional<double> sinrDb{};
    std::optional<std::int64_t> c1{};
    std::optional<std::int64_t> c2{};
    std::optional<std::int64_t> ta{};
    std::optional<std::int64_t> rxqual{};

    bool operator==(const ServingCellFields&) const = default;
};

struct NeighbourCellFields {
    std::string rat{}; // "GSM", "UMTS" or "LTE"
    std::optional<std::int64_t> channel{};
    std::optional<std::int64_t> bsic{};
    std::optional<std::int64_t> pci{};
    std::optional<std::int64_t> lac{};
    std::optional<std::int64_t> cellId{};
    std::optional<double> rxlevDbm{};
    std::optional<double> rsrpDbm{};
    std::optional<double> rsrqDb{};
    std::optional<std::int64_t> c1{};
    std::optional<std::int64_t> c2{};

    bool operator==(const NeighbourCellFields&) const = default;
};

// A GSM receive level that modules give either in dBm (negative) or as the 0..63 index of
// 3GPP TS 45.008 (index n is n - 111 dBm); anything else is not a level.
std::optional<double> gsmRxlevDbm(std::optional<std::int64_t> rxlev);

// The GSM band of an ARFCN: 0-124 and 975-1023 "EGSM900", 128-251 "GSM850", 512-885
// "DCS1800"; 512-810 is "PCS1900" instead when the module flags the PCS band. Empty otherwise.
std::string gsmBandFromArfcn(std::optional<std::int64_t> arfcn, bool pcsBand);

// "B" and the band number found at the end of a band text ("7", "EUTRAN-BAND18", "LTE BAND 3");
// empty where the text ends in no number.
std::string lteBandText(std::string_view band);
