#pragma once

#include "sim/RadioCell.h"

#include <vector>

// What a simulated cellular module hears of the network in the current poll cycle: its serving
// cell, its neighbours and its link. The answers of one cycle are all written from it.
class ModemRadio {
  public:
    virtual ~ModemRadio() = default;

    // One poll cycle has begun.
    virtual void advance() = 0;

    virtual const RadioCell& serving() const = 0;
    // GSM cells other than the serving one that are heard, strongest first.
    virtual std::vector<const RadioCell*> gsmNeighbours() const = 0;
    // LTE cells other than the serving one on its EARFCN (intra) or on another (inter),
    // strongest first. Empty while the module is on GSM.
    virtual std::vector<const RadioCell*> lteNeighbours(bool intraFrequency) const = 0;

    virtual bool connected() const = 0;
    // GSM serving link while connected.
    virtual int timingAdvance() const = 0;
    virtual int rxQual() const = 0;
};
