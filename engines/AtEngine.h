#pragma once

#include "channel/KVTChannel.h"

#include <chrono>

class AtCommandChannel;

// The AT engine: polls the handset for the engineering-mode classes that the pages show and
// hands each answer to the decoder, or has the class blanked when there is none.
//
// Threads: start, poll and the item-list handler run on the channel thread; atEngineStop() may
// be called from any thread (the GUI thread when the user closes) and ends a running poll loop
// after the exchange in progress, waking its sleep at once.

// The loop over the classes 1 to 8 with one channel. poll() returns once the engine's active
// flag is cleared.
class AtEngine {
  public:
    AtEngine(KVTChannel& channel, AtCommandChannel& commands, int pollIntervalMs);

    void poll();

  private:
    void pollClass(int emClass);
    // Sleeps the poll interval; false when the engine was stopped meanwhile.
    bool pause();

    KVTChannel& channel_;
    AtCommandChannel& commands_;
    std::chrono::milliseconds pollInterval_;
};

// Registers the item-list handler, starts the field table afresh, gets the command channel
// (a port that cannot be opened ends the process with a message) and marks the engine active.
void atEngineStart(KVTChannel& channel, int pollIntervalMs);
// Runs the poll loop of the started engine until atEngineStop(); returns at once when the
// engine is not active.
void atEnginePoll();
// Clears the engine's active flag and wakes a poll loop that sleeps between cycles.
void atEngineStop();
// Marks the fields that the listed items show.
void atItemListHandler(const ItemList* itemIds);
