#pragma once

#include "engines/EmFieldTable.h"

#include <array>
#include <atomic>
#include <cstddef>

// The state of one AT engine that outlives one answer: which rows of emFieldTable some item
// shows (their wanted marks), the neighbour count of the previous class-3 answer, and whether
// the engine runs. The engine owns it and hands it to the decoders.
//
// Threads: the wanted marks and lastNeighbourCount belong to the channel thread (engine start,
// item-list handler, poll loop and decoders all run there) and take no lock. atEngineActive is
// set on the channel thread when the engine starts and cleared from the GUI thread when the
// backend stops, so it is atomic; the poll loop and the primitive decoders read it.
class AtEngineState {
  public:
    AtEngineState() = default;
    AtEngineState(const AtEngineState&) = delete;
    AtEngineState& operator=(const AtEngineState&) = delete;

    bool isWanted(std::size_t row) const { return wanted_[row]; }
    void setWanted(std::size_t row) { wanted_[row] = true; }
    // A fresh engine: no row wanted, no neighbour cells seen.
    void reset();

    int lastNeighbourCount = 0;
    std::atomic<bool> atEngineActive{false};

  private:
    std::array<bool, kEmFieldCount> wanted_{};
};
