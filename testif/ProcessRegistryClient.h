#pragma once

// Base of everything that starts registered children: constructing it makes sure the
// process registry and its lock exist before any child is started.
class ProcessRegistryClient {
  public:
    ProcessRegistryClient();
    virtual ~ProcessRegistryClient() = default;
};
