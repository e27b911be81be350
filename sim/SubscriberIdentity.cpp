/*
 * Derives a handset's fixed digits and its changing TMSI from one seed.
 */
#include "sim/SubscriberIdentity.h"

#include "sim/Random.h"

#include <cstddef>
#include <iterator>

namespace {

// Mobile country code 262, network code 01, as the network of the example pages.
constexpr int kImsiPrefix[] = {2, 6, 2, 0, 1};

} // namespace

SubscriberIdentity::SubscriberIdentity(std::uint64_t seed) : seed_(seed)
{
    Random random(seed ^ 0x1D5EEDULL);
    imeisv_[0] = 3;
    imeisv_[1] = 5;
    for (std::size_t i = 2; i < imeisv_.size(); ++i) {
        imeisv_[i] = random.between(0, 9);
    }
    for (std::size_t i = 0; i < imsi_.size(); ++i) {
        // The first five positions draw nothing, so ten draws follow the fourteen made for the
        // IMEISV.
        imsi_[i] = i < std::size(kImsiPrefix) ? kImsiPrefix[i] : random.between(0, 9);
    }
}

std::int32_t SubscriberIdentity::tmsi(int locationUpdates) const
{
    // A fresh generator on each call keeps the result independent of earlier calls.
    Random random(seed_ ^ (0x7A51ULL + static_cast<std::uint64_t>(locationUpdates) * 0x9E3779B9ULL));
    // For example, 5 becomes 0x80000005, which converts to -2147483643.
    const auto bits = static_cast<std::uint32_t>(random.next()) | 0x80000000U;
    return static_cast<std::int32_t>(bits);
}
