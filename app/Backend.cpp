#include "app/Backend.h"

#include "engines/AtEngine.h"
#include "engines/PcoEmEngine.h"
#include "modem/ModemEngine.h"
#include "modem/ModemSettings.h"
#include "testif/PcoConnectionSettings.h"
#include "testif/PcoInterface.h"

// The handset backend forwards to the engine that the environment file's interface names,
// compared exactly: "AT" is the AT engine, "PCO" the test-interface engine; "MODEM" (a comment
// after it allowed) is the engine of a module over AT; anything else does nothing here.

namespace {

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

Backend::Backend() = default;

Backend::~Backend() = default;

const EnvironmentFile* Backend::readEnvironment()
{
    if (environment_)
        return &*environment_;
    OrFatal<EnvironmentFile> read = EnvironmentFile::read(EnvironmentFile::kDefaultPath);
    if (!read) {
        keepFatal(read.fatal());
        return nullptr;
    }
    environment_ = std::move(*read);
    const std::string kind = environment_->interfaceKind();
    std::lock_guard lock(engineLock_);
    interface_ = kind == "AT"                       ? Interface::At
                 : kind == "PCO"                    ? Interface::Pco
                 : environment_->isModemInterface() ? Interface::Modem
                                                    : Interface::None;
    return &*environment_;
}

void Backend::keepFatal(FatalOutcome fatal)
{
    if (!fatal_)
        fatal_ = std::move(fatal);
}

int Backend::initialize(KVTChannel& channel)
{
    const EnvironmentFile* environment = readEnvironment();
    if (environment == nullptr)
        return 0;
    const int interval = EnvironmentFile::toNumber(environment->intervalSleepTime());
    if (interface_ == Interface::At)
        startAtEngine(channel, interval);
    else if (interface_ == Interface::Pco)
        startPcoEngine(channel, interval);
    else if (interface_ == Interface::Modem)
        startModemEngine(channel);
    return 0;
}

bool Backend::startAtEngine(KVTChannel& channel, int pollIntervalMs)
{
    const EnvironmentFile* environment = readEnvironment();
    if (environment == nullptr)
        return false;
    auto engine = std::make_unique<AtEngine>(channel);
    AtEngine& started = *engine;
    {
        std::lock_guard lock(engineLock_);
        atEngine_ = std::move(engine);
    }
    if (std::optional<FatalOutcome> fatal = atEngineStart(started, *environment, pollIntervalMs)) {
        keepFatal(std::move(*fatal));
        return false;
    }
    return true;
}

bool Backend::startPcoEngine(KVTChannel& channel, int pollIntervalMs)
{
    const PcoConnectionSettings settings = connectionSettings(*environment_);
    auto engine = std::make_unique<PcoEmEngine>();
    PcoEmEngine& started = *engine;
    {
        // Published before the (long) start, so that a close meanwhile reaches it.
        std::lock_guard lock(engineLock_);
        pcoEngine_ = std::move(engine);
    }
    std::optional<FatalOutcome> fatal = started.start(channel, pollIntervalMs, [&channel, settings] {
        return std::unique_ptr<EmTraceSource>(PcoInterface::create(channel, settings));
    });
    if (fatal) {
        keepFatal(std::move(*fatal));
        return false;
    }
    return true;
}

bool Backend::startModemEngine(KVTChannel& channel)
{
    OrFatal<ModemSettings> settings = ModemSettings::read(environment_->path());
    if (!settings) {
        keepFatal(settings.fatal());
        return false;
    }
    auto engine = std::make_unique<ModemEngine>(channel, std::move(*settings));
    std::lock_guard lock(engineLock_);
    modemEngine_ = std::move(engine);
    return true;
}

Backend::PollOutcome Backend::poll()
{
    // The AT engine's loop runs until stop(); afterwards there is nothing left to do.
    if (interface_ == Interface::At && atEngine_) {
        if (std::optional<FatalOutcome> fatal = atEnginePoll(*atEngine_))
            keepFatal(std::move(*fatal));
        return PollOutcome::Idle;
    }
    // The test-interface engine does one cycle (with its own sleep) per call.
    if (interface_ == Interface::Pco && pcoEngine_) {
        if (std::optional<FatalOutcome> fatal = pcoEngine_->poll()) {
            keepFatal(std::move(*fatal));
            return PollOutcome::Idle;
        }
        return pcoEngine_->isRunning() ? PollOutcome::Busy : PollOutcome::Idle;
    }
    // The modem engine does one connection attempt or one cycle (with its wait) per call.
    if (interface_ == Interface::Modem && modemEngine_) {
        modemEngine_->poll();
        return modemEngine_->isStopped() ? PollOutcome::Idle : PollOutcome::Busy;
    }
    return PollOutcome::Idle;
}

// An environment file that was never read means no engine was started: nothing to stop, and
// no reason to read the file (and fail on it) while the program closes.
void Backend::stop()
{
    std::lock_guard lock(engineLock_);
    if (interface_ == Interface::At && atEngine_)
        atEngineStop(*atEngine_);
    else if (interface_ == Interface::Pco && pcoEngine_)
        pcoEngine_->stop();
    else if (interface_ == Interface::Modem && modemEngine_)
        modemEngine_->stop();
}

void Backend::shutdown()
{
    std::unique_ptr<AtEngine> atEngine;
    std::unique_ptr<PcoEmEngine> pcoEngine;
    std::unique_ptr<ModemEngine> modemEngine;
    {
        std::lock_guard lock(engineLock_);
        atEngine = std::move(atEngine_);
        pcoEngine = std::move(pcoEngine_);
        modemEngine = std::move(modemEngine_);
        interface_ = Interface::None;
    }
    // Destroyed outside the lock: the test interface takes its time to close the programs.
    pcoEngine.reset();
    atEngine.reset();
    modemEngine.reset();
    environment_.reset();
}
