#pragma once

#include "channel/KVTChannel.h"
#include "engines/AtEngineState.h"

#include <string>
#include <string_view>

// Decoding of the engineering-mode answers (AT%EM classes 1 to 8) into item values, and the
// wanted marks that decide which fields are delivered and which classes are requested.
// Everything here runs on the channel thread and works on the state of one engine
// (AtEngineState).

// Decodes a good answer of class `emClass` (the text after the echo, starting with a blank).
// Fields are read in table order; the first read that fails (end of text or "OK") ends the
// class, and the fields after it are neither delivered nor blanked. Nothing is allocated.
void decodeEmClass(KVTChannel& channel, AtEngineState& state, int emClass, std::string_view answer);

// Gives every wanted field of a class that got no answer the blank value " ".
void blankEmClass(KVTChannel& channel, const AtEngineState& state, int emClass);

// True when some field counted for the class is wanted; false for numbers outside 1 to 8.
bool classWanted(const AtEngineState& state, int emClass);

// Marks wanted, for each identifier in list order, the first row named exactly like it.
// Unknown identifiers are ignored; marks are never cleared here.
void markWantedFields(AtEngineState& state, const ItemList& itemIds);

// Starts the table afresh as the engine start does: no row wanted, no neighbour cells seen.
void resetEmFieldTable(AtEngineState& state);
