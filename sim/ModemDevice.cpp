/*
 * Picks the radio from the options and builds each later part from those before it. The members
 * must therefore stay declared in the order radio, identity, answers, faults, interpreter, since
 * C++ initialises them in that order.
 */
#include "sim/ModemDevice.h"

#include "sim/CellFaultStage.h"
#include "sim/MultiRatDriveModel.h"

namespace {

std::unique_ptr<ModemRadio> radioFor(const SimulatorOptions& options)
{
    if (options.cellFault != CellFault::None) {
        return std::make_unique<CellFaultStage>(options.cellFault, options.dialect, options.cellFaultAfter);
    }
    return std::make_unique<MultiRatDriveModel>(options.seed, options.speedKmh,
                                                options.dialect != ModemDialect::SimcomCeng);
}

} // namespace

ModemDevice::ModemDevice(const SimulatorOptions& options)
    : radio_(radioFor(options)), identity_(options.seed), answers_(options, *radio_, identity_),
      faults_(options), interpreter_(options, *radio_, answers_, faults_)
{
}
