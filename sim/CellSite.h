#pragma once

#include <array>

// One base station of the simulated network: what it broadcasts and where it stands.
struct CellSite {
    int arfcn = 0;
    int bsic = 0; // network colour code << 3 | base-station colour code
    int cellId = 0;
    int lac = 0;
    int rac = 0;
    double x = 0; // metres
    double y = 0;
    int rxLevAccessMin = 0;
    int reselectOffset = 0;
    int timeSlot = 0;
    int hoppingSequence = 0;
    int frameOffset = 0;
    int timeAlignment = 0;
    std::array<int, 4> hoppingArfcns{}; // besides arfcn itself
    double shadowDb = 0;                // slow fading, a mean-reverting random walk
    int rxLev = 0;                      // level measured in the current step, 0..63
};
