#pragma once

#include <cstdint>

// A small deterministic generator (splitmix64). It is used instead of the standard
// distributions because those differ between standard libraries, and the simulator promises
// the same answers for the same seed everywhere.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next();
    // Uniform integer in [low, high].
    int between(int low, int high);
    // Uniform in [0, 1).
    double unit();
    // True with the given chance in percent (0 never, 100 always).
    bool percent(int chance);
    // Roughly normal with mean 0 and deviation 1 (sum of twelve uniforms).
    double gaussian();

  private:
    std::uint64_t state_;
};
