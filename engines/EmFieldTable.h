#pragma once

#include "engines/EmField.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

inline constexpr std::size_t kEmFieldCount = 99;
inline constexpr std::uint32_t kNeighbourCellCount = 6;

// Every value the handset reports in its engineering-mode answers, in answer order.
extern const std::array<EmField, kEmFieldCount> emFieldTable;

// The row index of the first row named `name` (exact comparison).
std::optional<std::size_t> findEmFieldRow(std::string_view name);
