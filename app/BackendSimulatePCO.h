#pragma once

#include "app/Backend.h"

#include <cstdint>

// Feeds three fixed raw values through the test-interface field decoders on every idle turn
// of the channel thread, with the AT engine started for their deliveries.
class BackendSimulatePCO : public Backend {
public:
    int initialize() override;
    // Always has work; the channel thread paces it.
    int poll() override;

    static constexpr double rawLevel = 32.7;
    static constexpr char rawBsic = '9';
    static constexpr std::int32_t rawC1 = 12;
};
