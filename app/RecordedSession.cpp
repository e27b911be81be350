/*
 * Builds the description of a session from the settings and, for a backend that runs a handset
 * engine, from the environment file. currentRecordedSession() picks the backend name and decides
 * whether that file is read; recordedSession() then derives the interface and port from it.
 * Without a usable environment, only the backend and the definition file are filled in.
 */
#include "app/RecordedSession.h"

#include "app/CKVTApp.h"
#include "app/settings/SettingsFile.h"
#include "engines/EnvironmentFile.h"
#include "modem/ModemSettings.h"

#include <QString>

namespace {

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
    if (environment->isModemInterface()) {
        // A modem is recorded as "MODEM" whatever its interface text says. Testing for it first
        // keeps it out of the AT and PCO branches, so the port comes from the modem settings.
        setup.interface = "MODEM";
        setup.port = ModemSettings::configuredPort(environment->path());
    } else if (setup.interface == "AT")
        setup.port = environment->quenlorPhoneComPort();
    else if (setup.interface == "PCO")
        setup.port = environment->pcoComPortNum();
    return setup;
}

SessionSetup currentRecordedSession()
{
    const std::string backendModel = SettingsFile::instance().lookup(SettingsFile::kBackendModelKey);
    if (!readsEnvironmentFile(backendModel))
        return recordedSession(backendModel, CKVTApp::definitionFileName(), nullptr);
    // Read as the engine reads it when it starts: a recording started at start-up comes first.
    const OrFatal<EnvironmentFile> environment = EnvironmentFile::read(EnvironmentFile::kDefaultPath);
    return recordedSession(backendModel, CKVTApp::definitionFileName(),
                           environment ? &*environment : nullptr);
}
