#include "sim/ModemDevice.h"

ModemDevice::ModemDevice(const SimulatorOptions& options)
    : drive_(options.seed, options.speedKmh, options.dialect != ModemDialect::SimcomCeng),
      identity_(options.seed), answers_(options, drive_, identity_), faults_(options),
      interpreter_(options, drive_, answers_, faults_)
{
}
