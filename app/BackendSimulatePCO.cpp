#include "app/BackendSimulatePCO.h"

#include "app/ProcessModel.h"
#include "engines/AtEngine.h"
#include "engines/PrimitiveDecoding.h"
#include "tracelog/DebugLogLink.h"
#include "tracelog/TraceComment.h"

int BackendSimulatePCO::initialize()
{
    theDebugLog.add(std::make_unique<TraceComment>("BackendSimulatePCO::initialize()"));
    atEngineStart(*getChannel(), 1000);
    return 0;
}

Backend::PollOutcome BackendSimulatePCO::poll()
{
    feedRawValues(*getChannel());
    return PollOutcome::Busy;
}

void BackendSimulatePCO::feedRawValues(KVTChannel& channel)
{
    decodePrimitiveField(channel, findPrimitiveField("s_rxlev"), &kRawLevel);
    decodePrimitiveField(channel, findPrimitiveField("bsic"), &kRawBsic);
    decodePrimitiveField(channel, findPrimitiveField("C1"), &kRawC1);
}
