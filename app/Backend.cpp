#include "app/Backend.h"

#include "app/ProcessModel.h"
#include "engines/AtEngine.h"
#include "engines/EnvironmentFile.h"

// The handset backend forwards to the engine that the environment file's interface names:
// "AT" is the AT engine; "PCO" (the test-interface engine) and anything else do nothing here.

namespace {

bool usesAtEngine(const EnvironmentFile& environment)
{
    return environment.interfaceKind() == "AT";
}

} // namespace

int Backend::initialize()
{
    KVTChannel& channel = *getChannel();
    const EnvironmentFile& environment = EnvironmentFile::instance(channel);
    if (usesAtEngine(environment))
        atEngineStart(channel, EnvironmentFile::toNumber(environment.intervalSleepTime()));
    return 0;
}

Backend::PollOutcome Backend::poll()
{
    // The AT engine's loop runs until stop(); afterwards there is nothing left to do.
    if (const EnvironmentFile* environment = EnvironmentFile::ifRead();
        environment && usesAtEngine(*environment))
        atEnginePoll();
    return PollOutcome::Idle;
}

void Backend::stop()
{
    // An environment file that was never read means no engine was started: nothing to stop,
    // and no reason to read the file (and fail on it) while the program closes.
    if (const EnvironmentFile* environment = EnvironmentFile::ifRead();
        environment && usesAtEngine(*environment))
        atEngineStop();
}

void Backend::shutdown() {}
