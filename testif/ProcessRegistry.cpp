/*
 * Keeps the records of started children in one map keyed by process handle, with each access to
 * the map under the lock.
 */
#include "testif/ProcessRegistry.h"

ProcessRegistry& ProcessRegistry::instance()
{
    // Never destroyed: worker threads and children outlive static destruction at exit.
    static auto* const instance = new ProcessRegistry;
    return *instance;
}

void ProcessRegistry::registerProcess(const std::string& name, ProcessHandle process, pid_t processId,
                                      std::shared_ptr<ChildProcess> child)
{
    std::lock_guard lock(mutex_);
    // A handle that is already present gets the new record in place of the old one.
    records_[process] = ProcessRecord{name, process, processId, std::move(child)};
}

void ProcessRegistry::unregisterProcess(ProcessHandle process)
{
    std::lock_guard lock(mutex_);
    records_.erase(process);
}

std::optional<ProcessRecord> ProcessRegistry::findRegistered(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    for (const auto& [process, record] : records_) {
        if (record.name == name) {
            // The caller gets a copy that shares ownership of the child, so it stays usable after
            // the lock is released or the record erased.
            return record;
        }
    }
    return std::nullopt;
}
