#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

// One firing of a cell watch rule. details begins with the cell text, which cell also holds
// alone ("262-01 LAC 4711 CI 20113"); position is where the cycle was taken (latitude,
// longitude in degrees) when it had one.
struct CellWatchAlert {
    std::int64_t timeUs = 0;
    std::string rule;
    std::string cell;
    std::string details;
    std::optional<std::pair<double, double>> position;

    // "<rule>: <details>", the History line without its "Cell watch: " lead.
    std::string line() const;
};
