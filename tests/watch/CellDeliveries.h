#pragma once

// Item deliveries as a cellular module's poll cycle gives them, for feeding CellWatchSnapshot.

#include "watch/CellWatchSnapshot.h"

#include <cstdint>
#include <string>
#include <vector>

struct Delivery {
    std::string id;
    int index = -1;
    std::string value;
};
using Deliveries = std::vector<Delivery>;

inline Deliveries operator+(Deliveries first, const Deliveries& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

inline void feed(CellWatchSnapshot& snapshot, const Deliveries& deliveries)
{
    for (const Delivery& delivery : deliveries)
        snapshot.take(delivery.id, delivery.index, delivery.value);
}

constexpr std::int64_t seconds(double value)
{
    return static_cast<std::int64_t>(value * 1e6);
}

// Every cell.* item the watch reads, as one cycle delivers them (MNC "01" with any MCC): those the RAT does
// not hold blank (a GSM cell has no TAC, PCI or RSRP; UMTS has no BSIC or PCI).
inline Deliveries servingCell(const std::string& rat, const std::string& mcc, const std::string& areaCode,
                              const std::string& cellId, const std::string& channel, const std::string& code,
                              const std::string& rsrp)
{
    const bool tac = rat == "LTE" || rat == "NR";
    return {{"cell.rat", -1, rat},
            {"cell.mcc", -1, mcc},
            {"cell.mnc", -1, mcc.empty() ? "" : "01"},
            {"cell.lac", -1, tac ? "" : areaCode},
            {"cell.tac", -1, tac ? areaCode : ""},
            {"cell.id", -1, cellId},
            {"cell.channel", -1, channel},
            {"cell.bsic", -1, rat == "GSM" ? code : ""},
            {"cell.pci", -1, tac ? code : ""},
            {"cell.rsrp_dbm", -1, tac ? rsrp : ""}};
}

inline Deliveries gsm(const std::string& lac, const std::string& ci, const std::string& arfcn,
                      const std::string& bsic = "5", const std::string& mcc = "262")
{
    return servingCell("GSM", mcc, lac, ci, arfcn, bsic, "");
}

inline Deliveries umts(const std::string& lac, const std::string& ci, const std::string& uarfcn)
{
    return servingCell("UMTS", "262", lac, ci, uarfcn, "", "");
}

inline Deliveries lte(const std::string& tac, const std::string& ci, const std::string& earfcn,
                      const std::string& pci = "94", const std::string& rsrp = "-90")
{
    return servingCell("LTE", "262", tac, ci, earfcn, pci, rsrp);
}

inline Deliveries noService()
{
    return servingCell("", "", "", "", "", "", "");
}

// GSM neighbours with the given LACs ("" for a neighbour that reports none) at indexes 0 up;
// the indexes after them up to 5 blank, as the module blanks the neighbours of earlier cycles.
inline Deliveries neighbours(const std::vector<std::string>& lacs)
{
    Deliveries deliveries;
    for (int k = 0; k < 6; ++k) {
        const bool there = k < static_cast<int>(lacs.size());
        const std::string lac = there ? lacs[static_cast<std::size_t>(k)] : "";
        deliveries.push_back({"nb.rat", k, there ? "GSM" : ""});
        deliveries.push_back({"nb.channel", k, there ? std::to_string(100 + k) : ""});
        deliveries.push_back({"nb.lac", k, lac});
        deliveries.push_back({"nb.rxlev_dbm", k, there ? "-81" : ""});
    }
    return deliveries;
}

inline Deliveries registration(const std::string& state)
{
    return {{"reg.cs", -1, state}, {"reg.ps", -1, state}, {"reg.eps", -1, ""}};
}

inline Deliveries fix(const std::string& latitude, const std::string& longitude)
{
    return {{"gps.fix", -1, "3D"}, {"gps.lat", -1, latitude}, {"gps.lon", -1, longitude}};
}
