#pragma once

#include "engines/AtEngineState.h"
#include "engines/PrimitiveFieldTable.h"

#include <cstdint>
#include <string_view>

class KVTChannel;

// Turns raw field bytes of test-interface primitives into item values. All three do nothing
// (false, null) while the AT engine whose state they are given is not active
// (AtEngineState::atEngineActive).
// Threads: the channel thread.

// True when some row has this primitive id and these sending and receiving entities (exact).
bool findPrimitiveRoute(const AtEngineState& engine, std::uint32_t primitiveId, std::string_view from,
                        std::string_view to);

// The first row whose primitive field name equals `fieldName`; null when there is none.
const PrimitiveField* findPrimitiveField(const AtEngineState& engine, std::string_view fieldName);

// Runs the row's decoder on the bytes at `fieldBytes` (as many as the decoder needs: one,
// four or six), delivers with KVTChannel::setInt and index -1, then ends the update. Nothing
// for a null row.
void decodePrimitiveField(KVTChannel& channel, const AtEngineState& engine, const PrimitiveField* row,
                          const void* fieldBytes);
