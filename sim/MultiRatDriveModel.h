#pragma once

#include "sim/ModemRadio.h"
#include "sim/RadioCell.h"
#include "sim/Random.h"

#include <cstdint>
#include <vector>

// A cellular module driving round a ring road through a network of GSM and LTE cells. Most of
// the ring has LTE; one stretch has GSM only, so an LTE module falls back to GSM there and
// returns to LTE after it. Every site has a 900 MHz and an 1800 MHz GSM cell; runs of
// neighbouring sites form three location areas, whose borders the LTE tracking areas share, and
// every cell id is unique, as in a network planned without faults. Each step is one second of
// driving: the module measures every cell (RSRP, RSRQ, RSSI and SINR of LTE cells from
// distance, slow fading and the load of the cells on the same channel), then keeps its cell or
// hands over. A GSM-only module sees only the GSM cells. Everything follows from the seed and
// the number of steps.
class MultiRatDriveModel : public ModemRadio {
  public:
    static constexpr int kMaxGsmNeighbours = 6;
    static constexpr int kMaxLteNeighbours = 4;

    MultiRatDriveModel(std::uint64_t seed, int speedKmh, bool lteCapable);

    void advance() override;

    const RadioCell& serving() const override { return cells_[serving_]; }
    std::vector<const RadioCell*> gsmNeighbours() const override;
    std::vector<const RadioCell*> lteNeighbours(bool intraFrequency) const override;

    // A data session comes and goes: a third of the time the module is connected.
    bool connected() const override { return (steps_ / 20) % 3 == 2; }
    int timingAdvance() const override;
    int rxQual() const override;
    int steps() const { return steps_; }

    // Where the module is, in metres from the centre of the ring road, on the same axes as
    // the sites' x and y: east and north.
    double eastMetres() const;
    double northMetres() const;

  private:
    void buildNetwork();
    void measureCells();
    void measureLte(RadioCell& cell) const;
    void selectServingCell();
    int strongest(RadioCell::Rat rat) const; // -1 when there is no such cell
    void handOverAfterSteadySteps(int candidate);
    double distanceTo(const RadioCell& cell) const;

    Random random_;
    double metresPerStep_;
    bool lteCapable_;
    double angle_ = 0; // position on the ring, radians
    std::vector<RadioCell> cells_;
    int serving_ = 0;
    int candidate_ = -1;  // the cell that has beaten the serving one ...
    int steadySteps_ = 0; // ... for this many steps in a row
    int steps_ = 0;
};
