#pragma once

#include "sim/CellFault.h"
#include "sim/ModemDialect.h"
#include "sim/ModemRadio.h"
#include "sim/RadioCell.h"

#include <vector>

// A module parked on one serving cell among fixed neighbours, nothing moving or fading, so that
// a staged cell fault is the only change the answers show: the first `steadyCycles` poll
// cycles show the steady state, every later one the fault. The cells are the same for every
// seed, so a test can name them.
//
// The module parks on the GSM cell for new-area-code, lac-unlike-neighbours and
// neighbours-vanish, and wherever the dialect has no LTE; else on the LTE cell.
class CellFaultStage : public ModemRadio {
  public:
    CellFaultStage(CellFault fault, ModemDialect dialect, int steadyCycles);

    void advance() override;

    const RadioCell& serving() const override { return cells_[serving_]; }
    std::vector<const RadioCell*> gsmNeighbours() const override;
    std::vector<const RadioCell*> lteNeighbours(bool intraFrequency) const override;

    bool connected() const override { return false; } // idle: nothing changes but the fault
    int timingAdvance() const override { return 1; }
    int rxQual() const override { return 0; }

  private:
    void stageFault();
    void setAreaCodeOf(RadioCell::Rat rat, int areaCode, bool servingToo);

    CellFault fault_;
    int steadyCycles_;
    int cycles_ = 0; // poll cycles begun
    std::vector<RadioCell> cells_;
    int serving_ = 0;
    bool neighboursHeard_ = true;
};
