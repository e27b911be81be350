#include "app/RecordedSession.h"

#include "app/CKVTApp.h"
#include "app/settings/SettingsFile.h"
#include "channel/KVTChannel.h"
#include "engines/EnvironmentFile.h"

#include <QString>

#include <optional>

namespace {

// Takes the environment file's messages while it is read for a recording and drops them.
class SilentChannel : public KVTChannel {
  public:
    void setDouble(const char*, double, int) override {}
    void setInt64(const char*, std::int64_t, int) override {}
    void setInt(const char*, int, int) override {}
    void setBool(const char*, bool, int) override {}
    void setText(const char*, const char*, int) override {}
    void endUpdate() override {}
    int showMessage(const char*) override { return 0; }
    int messageBox(const char*, int, unsigned, ...) override { return 0; }
    void debugLog(const char*, ...) override {}
    void traceLog(const char*, ...) override {}
    void setTextColor(const std::string&, int, const std::string&) override {}
    void setBackgroundColor(const std::string&, int, const std::string&) override {}
};

// The backends that run a handset engine, which reads the environment file as it starts.
bool readsEnvironmentFile(const std::string& backendModel)
{
    const QString model = QString::fromStdString(backendModel);
    return model.compare("Tarvik", Qt::CaseInsensitive) == 0 ||
           model.compare("SimulatePCO", Qt::CaseInsensitive) == 0;
}

} // namespace

SessionSetup recordedSession(const std::string& backendModel, const std::string& guiDefinitionFile,
                             const EnvironmentFile* environment)
{
    SessionSetup setup;
    setup.backend = backendModel;
    setup.guiDefinitionFile = guiDefinitionFile;
    if (environment == nullptr)
        return setup;
    setup.interface = environment->interfaceKind();
    if (setup.interface == "AT")
        setup.port = environment->quenlorPhoneComPort();
    else if (setup.interface == "PCO")
        setup.port = environment->pcoComPortNum();
    return setup;
}

SessionSetup currentRecordedSession()
{
    const std::string backendModel = SettingsFile::instance().lookup(SettingsFile::kBackendModelKey);
    std::optional<EnvironmentFile> read;
    const EnvironmentFile* environment = nullptr;
    if (readsEnvironmentFile(backendModel)) {
        // A recording started at start-up comes before the backend has read the file.
        environment = EnvironmentFile::ifRead();
        if (environment == nullptr) {
            SilentChannel silent;
            read = EnvironmentFile::read(EnvironmentFile::kDefaultPath, silent);
            environment = read ? &*read : nullptr;
        }
    }
    return recordedSession(backendModel, CKVTApp::definitionFileName(), environment);
}
