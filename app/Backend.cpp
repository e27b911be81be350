#include "app/Backend.h"

#include "app/ProcessModel.h"
#include "engines/AtEngine.h"
#include "engines/EnvironmentFile.h"
#include "engines/PcoEmEngine.h"
#include "testif/PcoConnectionSettings.h"
#include "testif/PcoInterface.h"

// The handset backend forwards to the engine that the environment file's interface names,
// compared exactly: "AT" is the AT engine, "PCO" the test-interface engine; anything else
// does nothing here.

namespace {

bool usesAtEngine(const EnvironmentFile& environment)
{
    return environment.interfaceKind() == "AT";
}

bool usesPcoEngine(const EnvironmentFile& environment)
{
    return environment.interfaceKind() == "PCO";
}

PcoConnectionSettings connectionSettings(const EnvironmentFile& environment)
{
    PcoConnectionSettings settings;
    settings.pcoDir = environment.pcoDir();
    settings.comPortNumber = environment.pcoComPortNum();
    settings.comPortBaudRate = environment.pcoComPortBaudrate();
    settings.logTraces = environment.logAtCommands() == "TRUE";
    return settings;
}

} // namespace

int Backend::initialize()
{
    KVTChannel& channel = *getChannel();
    const EnvironmentFile& environment = EnvironmentFile::instance(channel);
    const int interval = EnvironmentFile::toNumber(environment.intervalSleepTime());
    if (usesAtEngine(environment)) {
        atEngineStart(channel, interval);
    } else if (usesPcoEngine(environment)) {
        const PcoConnectionSettings settings = connectionSettings(environment);
        PcoEmEngine::instance().start(channel, interval, [&channel, settings] {
            return std::unique_ptr<EmTraceSource>(PcoInterface::instance(channel, settings));
        });
    }
    return 0;
}

Backend::PollOutcome Backend::poll()
{
    const EnvironmentFile* environment = EnvironmentFile::ifRead();
    if (environment == nullptr)
        return PollOutcome::Idle;
    // The AT engine's loop runs until stop(); afterwards there is nothing left to do.
    if (usesAtEngine(*environment)) {
        atEnginePoll();
        return PollOutcome::Idle;
    }
    // The test-interface engine does one cycle (with its own sleep) per call.
    if (usesPcoEngine(*environment)) {
        PcoEmEngine& engine = PcoEmEngine::instance();
        engine.poll();
        return engine.isRunning() ? PollOutcome::Busy : PollOutcome::Idle;
    }
    return PollOutcome::Idle;
}

// An environment file that was never read means no engine was started: nothing to stop, and
// no reason to read the file (and fail on it) while the program closes.
void Backend::stop()
{
    const EnvironmentFile* environment = EnvironmentFile::ifRead();
    if (environment == nullptr)
        return;
    if (usesAtEngine(*environment))
        atEngineStop();
    else if (usesPcoEngine(*environment))
        PcoEmEngine::instance().stop();
}

void Backend::shutdown()
{
    const EnvironmentFile* environment = EnvironmentFile::ifRead();
    if (environment != nullptr && usesPcoEngine(*environment))
        PcoEmEngine::destroyInstance();
}
