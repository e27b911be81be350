#include "testif/PcoInterface.h"

#include "channel/KVTChannel.h"
#include "platform/NamedEvent.h"
#include "testif/PcoControl.h"
#include "testif/PcoViewer.h"

#include <string>

namespace {

constexpr const char* kTraceClassMask = "00800000";
constexpr const char* kTraceClassEntities[] = {"RR", "GRR", "GMM", "GRLC"};

} // namespace

std::unique_ptr<PcoInterface> PcoInterface::create(KVTChannel& channel, const PcoConnectionSettings& settings)
{
    std::unique_ptr<PcoInterface> created(new PcoInterface(channel, settings));
    created->connect(settings);
    return created;
}

PcoInterface::PcoInterface(KVTChannel& channel, const PcoConnectionSettings& settings)
    : channel_(channel), logTraces_(settings.logTraces)
{
}

void PcoInterface::connect(const PcoConnectionSettings& settings)
{
    control_ = PcoControl::create(channel_, settings).release();
    if (control_->fatalOutcome()) {
        return;
    }
    // A server that could not be started has been reported; the viewer then receives nothing.
    control_->startServer("");
    viewEvent_ = NamedEvent::open("PCOViewEvent");
    int status = 0;
    viewer_ = new PcoViewer(channel_, kViewerSettingsFile, status, viewEvent_, "TEST", "", "", "");
    // The viewer's handshake runs on its own control task. Commands sent before the server has
    // started the view, or before the stack was asked for its STR2IND version, would be answered
    // with traces that never reach the viewer, or reach it before it can expand them.
    if (status == 0)
        viewer_->waitUntilViewing(kViewStartLimit);
    sendInitialConfiguration();
}

PcoInterface::~PcoInterface()
{
    delete viewer_;
    viewer_ = nullptr;
    delete control_;
    control_ = nullptr;
}

std::optional<FatalOutcome> PcoInterface::fatalOutcome() const
{
    return control_ != nullptr ? control_->fatalOutcome() : std::nullopt;
}

int PcoInterface::sendInitialConfiguration()
{
    int result = control_->configure("AT%EM=3,1", "MMI");
    for (const char* entity : kTraceClassEntities) {
        result = control_->setTraceClass(entity, kTraceClassMask);
    }
    return result;
}

int PcoInterface::requestEm(int mode, int bitmask)
{
    // Without a viewer the start-up stopped at a fatal outcome, and the command is refused.
    if (viewer_ != nullptr) {
        viewer_->setFilterPrefix(kEmPrefix);
    }
    return control_->configure("AT%EM=" + std::to_string(mode) + "," + std::to_string(bitmask), "MMI");
}

std::uint8_t PcoInterface::pollTrace(char* buffer)
{
    if (viewer_ == nullptr || !viewer_->takeTrace(buffer)) {
        return 0;
    }
    if (logTraces_) {
        channel_.traceLog("PCO-KVT Trace received: %s", buffer);
    }
    return 1;
}
