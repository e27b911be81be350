#include "app/BackendSimulatePCO.h"

#include "tracelog/DebugLogLink.h"
#include "tracelog/TraceComment.h"

// The AT engine and the field decoders that this backend drives join with the handset
// engines; until then it announces itself and has nothing to deliver.

int BackendSimulatePCO::initialize()
{
    theDebugLog.add(std::make_unique<TraceComment>("BackendSimulatePCO::initialize()"));
    return 0;
}

int BackendSimulatePCO::poll()
{
    return PollBusy;
}
