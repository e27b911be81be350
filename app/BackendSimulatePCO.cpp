/*
 * Starts the AT engine, then on each poll() sends three constants through decodePrimitiveField()
 * with that engine's state. This poll() replaces the base one, so it does not call atEnginePoll().
 */
#include "app/BackendSimulatePCO.h"

#include "engines/AtEngine.h"
#include "engines/PrimitiveDecoding.h"
#include "tracelog/DebugLogLink.h"
#include "tracelog/TraceComment.h"

int BackendSimulatePCO::initialize(KVTChannel& channel)
{
    theDebugLog.add(std::make_unique<TraceComment>("BackendSimulatePCO::initialize()"));
    channel_ = &channel;
    // The result can be dropped: a failed start is kept as the fatal outcome, which the channel
    // thread checks after initialize().
    startAtEngine(channel, 1000);
    return 0;
}

Backend::PollOutcome BackendSimulatePCO::poll()
{
    // An engine that could not start has left a fatal outcome: the channel thread ends soon.
    if (const AtEngine* engine = atEngine(); engine != nullptr && channel_ != nullptr)
        feedRawValues(*channel_, engine->state());
    return PollOutcome::Busy;
}

void BackendSimulatePCO::feedRawValues(KVTChannel& channel, const AtEngineState& engine)
{
    decodePrimitiveField(channel, engine, findPrimitiveField(engine, "s_rxlev"), &kRawLevel);
    decodePrimitiveField(channel, engine, findPrimitiveField(engine, "bsic"), &kRawBsic);
    decodePrimitiveField(channel, engine, findPrimitiveField(engine, "C1"), &kRawC1);
}
