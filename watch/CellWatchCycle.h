#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The serving cell of one cycle as the items gave it, each part the delivered text (the empty
// text when blank). areaCode is the LAC for GSM and UMTS, the TAC for LTE and NR; code is the
// BSIC for GSM, the PCI for LTE and NR, and empty for UMTS, which has neither.
struct CellWatchServing {
    std::string rat;
    std::string mcc;
    std::string mnc;
    std::string areaCode;
    std::string cellId;
    std::string channel;
    std::string code;

    // Only the four RATs of the vocabulary make a serving cell; a blank cell.rat makes none.
    bool present() const;
    bool isGsmOrUmts() const { return rat == "GSM" || rat == "UMTS"; }
    bool hasCode() const { return rat != "UMTS"; }

    const char* areaCodeName() const; // "LAC" or "TAC"
    const char* channelName() const;  // "ARFCN", "UARFCN", "EARFCN" or "NR-ARFCN"
    const char* codeName() const;     // "BSIC", "PCI" or "" for UMTS

    // "<MCC>-<MNC> LAC <lac> CI <id>" (TAC for LTE and NR), a blank part written "?".
    std::string text() const;
};

// The registration states of reg.cs, reg.ps and reg.eps.
struct CellWatchRegistration {
    std::string cs;
    std::string ps;
    std::string eps;

    bool anyHome() const { return cs == "home" || ps == "home" || eps == "home"; }
};

// Everything the rules read of one poll cycle, taken when the source ended its update.
struct CellWatchCycle {
    // The caller's clock: monotonic when live, the recording's time in a replay.
    std::int64_t timeUs = 0;
    CellWatchServing serving;
    // Neighbours with any nb.* item non-blank at their index.
    int neighbourCount = 0;
    // nb.lac of every neighbour that reports one, in index order, repeats kept.
    std::vector<std::string> neighbourLacs;
    CellWatchRegistration registration;
    // cell.rsrp_dbm, else sig.rsrp_dbm, as delivered; empty when both are blank.
    std::string rsrpDbm;
    // (latitude, longitude) in degrees while gps.fix is "2D" or "3D" and both parse.
    std::optional<std::pair<double, double>> position;
};
