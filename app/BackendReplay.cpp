/*
 * Hands the recording's path from the settings to the feed.
 */
#include "app/BackendReplay.h"

#include "app/settings/SettingsFile.h"

int BackendReplay::initialize(KVTChannel& channel)
{
    feed_.start(SettingsFile::instance().lookup(SettingsFile::kReplayFileKey), channel);
    return 0;
}
