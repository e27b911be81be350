/*
 * Clears the wanted marks and the neighbour count; atEngineActive stays as it is.
 */
#include "engines/AtEngineState.h"

void AtEngineState::reset()
{
    wanted_.fill(false);
    lastNeighbourCount = 0;
}
