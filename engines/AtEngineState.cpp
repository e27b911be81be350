#include "engines/AtEngineState.h"

AtEngineState& AtEngineState::instance()
{
    static AtEngineState state;
    return state;
}

void AtEngineState::reset()
{
    wanted_.fill(false);
    lastNeighbourCount = 0;
}
