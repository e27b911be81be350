#include "app/BackendReplay.h"

#include "app/ProcessModel.h"
#include "app/settings/SettingsFile.h"

int BackendReplay::initialize()
{
    feed_.start(SettingsFile::instance().lookup(SettingsFile::kReplayFileKey), *getChannel());
    return 0;
}
