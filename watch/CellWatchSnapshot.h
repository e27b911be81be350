#pragma once

#include "watch/CellWatchCycle.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The latest delivered value of every item the cell watch reads: cell.rat, cell.mcc, cell.mnc,
// cell.lac, cell.tac, cell.id, cell.channel, cell.bsic, cell.pci and cell.rsrp_dbm; the nb.*
// vectors at indexes 0 to kMaxNeighbours - 1; reg.cs, reg.ps, reg.eps; sig.rsrp_dbm;
// gps.fix, gps.lat and gps.lon. Scalars count only at index -1. Every other delivery is
// turned away after a test or two of its name and without allocating, since the snapshot sees
// every delivery of the program.
//
// Not shared: one thread (the one that delivers the items) calls take() and cycle().
class CellWatchSnapshot {
  public:
    static constexpr int kMaxNeighbours = 32;

    void take(std::string_view itemId, int index, std::string_view value);

    // The cycle the rules read, at the caller's time timeUs.
    CellWatchCycle cycle(std::int64_t timeUs) const;

  private:
    enum Scalar : int {
        CellRat,
        CellMcc,
        CellMnc,
        CellLac,
        CellTac,
        CellId,
        CellChannel,
        CellBsic,
        CellPci,
        CellRsrp,
        RegCs,
        RegPs,
        RegEps,
        SigRsrp,
        GpsFix,
        GpsLat,
        GpsLon,
        ScalarCount,
    };
    using NeighbourItems = std::uint16_t; // one bit per nb.* item that is non-blank

    void takeScalar(std::string_view itemId, int index, std::string_view value);
    void takeNeighbour(std::string_view itemId, int index, std::string_view value);
    CellWatchServing serving() const;
    std::optional<std::pair<double, double>> position() const;

    std::array<std::string, ScalarCount> scalars_;
    std::array<NeighbourItems, kMaxNeighbours> neighbourItems_{};
    std::array<std::string, kMaxNeighbours> neighbourLacs_;
};
