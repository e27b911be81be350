#pragma once

#include <array>
#include <cstdint>

// The identities the simulated handset reports: IMEISV and IMSI digits, and a TMSI that the
// network renews at each location update.
class SubscriberIdentity {
  public:
    explicit SubscriberIdentity(std::uint64_t seed);

    const std::array<int, 16>& imeisv() const { return imeisv_; }
    const std::array<int, 15>& imsi() const { return imsi_; }
    // The TMSI after the given number of location updates, as the handset prints it: a signed
    // 32-bit number. Allocated TMSIs here always have the top bit set, so it prints negative.
    std::int32_t tmsi(int locationUpdates) const;

  private:
    std::uint64_t seed_;
    std::array<int, 16> imeisv_{};
    std::array<int, 15> imsi_{};
};
