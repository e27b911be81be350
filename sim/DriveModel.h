#pragma once

#include "sim/CellSite.h"
#include "sim/Random.h"

#include <cstdint>
#include <vector>

// A handset driving round a ring road through a small network of cells. Each step moves it a
// little and measures every cell; the serving cell hands over to a neighbour that stays
// clearly stronger, and neighbours come and go with distance and slow fading. Everything
// follows from the seed and the number of steps, so equal seeds give equal drives.
class DriveModel {
  public:
    static constexpr int kMaxNeighbours = 6;

    DriveModel(std::uint64_t seed, int speedKmh);

    // One step: an eighth of a second of driving, so a poll cycle of eight requests is about
    // one second.
    void advance();

    const CellSite& serving() const { return cells_[serving_]; }
    // Neighbour cells, strongest first, at most kMaxNeighbours.
    std::vector<const CellSite*> neighbours() const;

    int rxLevFull() const { return rxLevFull_; }
    int rxLevSub() const { return rxLevSub_; }
    int rxQualFull() const { return rxQualFull_; }
    int rxQualSub() const { return rxQualSub_; }
    int txLev() const { return txLev_; }
    int timingAdvance() const { return timingAdvance_; }
    int downlinkSignallingCounter() const { return dsc_; }
    int radioLinkCounter() const { return radioLinkCounter_; }
    int gprsTimeslots() const { return gprsTimeslots_; }
    // Location updates so far; a new location area gives the handset a new TMSI.
    int locationUpdates() const { return locationUpdates_; }

    // Where the handset is, in metres from the centre of the ring road, on the same axes as
    // the sites' x and y: east and north.
    double eastMetres() const;
    double northMetres() const;

  private:
    void buildNetwork();
    void measureCells();
    void selectServingCell();
    void measureServingLink();
    double distanceTo(const CellSite& cell) const;

    Random random_;
    double metresPerStep_;
    double angle_ = 0; // position on the ring, radians
    std::vector<CellSite> cells_;
    int serving_ = 0;
    int strongerSteps_ = 0; // steps in a row in which the best neighbour beat the serving cell
    int rxLevFull_ = 0;
    int rxLevSub_ = 0;
    int rxQualFull_ = 0;
    int rxQualSub_ = 0;
    int txLev_ = 5;
    int timingAdvance_ = 0;
    int dsc_ = 45;
    int radioLinkCounter_ = 32;
    int gprsTimeslots_ = 2;
    int locationUpdates_ = 0;
};
