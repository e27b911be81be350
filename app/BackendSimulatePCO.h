#pragma once

#include "app/Backend.h"

#include <cstdint>

class AtEngineState;
class KVTChannel;

// Feeds three fixed raw values through the test-interface field decoders on every idle turn
// of the channel thread, with the AT engine started for their deliveries.
class BackendSimulatePCO : public Backend {
  public:
    int initialize(KVTChannel& channel) override;
    // Always has work; the channel thread paces it.
    PollOutcome poll() override;

    // The decoding of one turn: the level from the double's lowest byte, the BSIC from the
    // character, C1 from the integer's lowest byte. Nothing while the AT engine whose state is
    // given is not active.
    static void feedRawValues(KVTChannel& channel, const AtEngineState& engine);

    static constexpr double kRawLevel = 32.7;
    static constexpr char kRawBsic = '9';
    static constexpr std::int32_t kRawC1 = 12;

  private:
    KVTChannel* channel_ = nullptr; // channel thread only
};
