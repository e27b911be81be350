// Any configuration file: loading, lookups, changes, reloading with pinned entries and the
// written form must neither fault nor break the reader's invariants.
#include "pcowire/ConfigFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

namespace {

int memoryFile()
{
    static const int fd = ::memfd_create("config_file_fuzz", 0);
    if (fd < 0)
        std::abort();
    return fd;
}

void writeMemoryFile(std::string_view text)
{
    if (::ftruncate(memoryFile(), 0) != 0 ||
        ::pwrite(memoryFile(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    ConfigFile config;
    config.setFileName("/proc/self/fd/" + std::to_string(memoryFile()));
    writeMemoryFile(input);
    if (!config.load(true))
        std::abort();

    config.setValue("Viewers", "Str2IndPath", "/program", true);
    config.setIntValue("General", "DataSize", 2300, true);
    config.setPinned("General", "DataSize", false);
    const std::string first = config.formatted();

    // Loading the written form again, over what is held, must hold the pinned value.
    writeMemoryFile(first);
    if (!config.load(true))
        std::abort();
    if (config.getValue("Viewers", "Str2IndPath") != "/program")
        std::abort();
    for (const char* section : {"General", "Viewers", ""}) {
        const int index = config.findSection(section);
        if (index >= 0 && config.findEntry(index, "DataSize") >= 0 &&
            config.getValue(section, "DataSize").empty())
            std::abort();
        config.removeValue(section, "DataSize");
    }
    return 0;
}
