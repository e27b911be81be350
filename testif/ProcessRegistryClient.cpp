/*
 * Creates the shared registry by asking for it once on construction.
 */
#include "testif/ProcessRegistryClient.h"

#include "testif/ProcessRegistry.h"

ProcessRegistryClient::ProcessRegistryClient()
{
    ProcessRegistry::instance();
}
