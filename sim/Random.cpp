/*
 * Advances one 64-bit state and mixes it into each result. Every other draw goes through next(),
 * so an added or dropped call shifts all later values.
 */
#include "sim/Random.h"

std::uint64_t Random::next()
{
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

int Random::between(int low, int high)
{
    // Computed in 64 bits, since the full int range spans 2^32 values.
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(high) - low + 1);
    return static_cast<int>(low + static_cast<std::int64_t>(next() % span));
}

double Random::unit()
{
    return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0);
}

bool Random::percent(int chance)
{
    return between(0, 99) < chance;
}

double Random::gaussian()
{
    double sum = 0;
    for (int i = 0; i < 12; ++i) {
        sum += unit();
    }
    return sum - 6.0;
}
