// Any table, any trace: the input is a table file's text, the line "====", then the bytes of a
// compressed trace (index and arguments). Loading, expanding and the error text with its
// argument list and hex dump must neither fault nor read outside the trace.
#include "testif/Str2IndTable.h"
#include "testif/Str2IndTraceHandler.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

namespace {

class SilentViewer : public Str2IndViewer {
  public:
    void showStatus(const std::string&) override {}
    int postPrimitive(const std::string&, const std::string&) override { return 0; }
};

// The table reaches loadTable as a real file, kept in memory.
const std::string& tableFile()
{
    static const std::string path = [] {
        const int fd = ::memfd_create("str2ind_fuzz_table", 0);
        if (fd < 0)
            std::abort();
        return "/proc/self/fd/" + std::to_string(fd);
    }();
    return path;
}

void writeTable(std::string_view text)
{
    const int fd = std::stoi(tableFile().substr(tableFile().rfind('/') + 1));
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t separator = input.find("\n====\n");
    const std::string_view tableText = input.substr(0, separator);
    // The trace in a buffer of its own size, so that ASan sees any read past its end.
    const std::string_view rest =
        separator == std::string_view::npos ? std::string_view() : input.substr(separator + 6);
    auto* trace = new char[rest.size() + 1];
    trace[0] = '%';
    rest.copy(trace + 1, rest.size());
    const std::string_view compressed(trace + 1, rest.size());

    writeTable(tableText);
    Str2IndTable table;
    const int loaded = table.loadTable(tableFile());
    if (loaded != 0 && loaded != -2 && loaded != -4)
        std::abort();
    std::string text;
    const int expanded = table.expand(text, compressed);
    if (expanded >= 0 && (static_cast<std::size_t>(expanded) != text.size() || text.size() > 65535))
        std::abort();

    SilentViewer viewer;
    Str2IndTable empty;
    Str2IndTraceHandler handler(viewer, empty, [] { return std::int64_t{0}; });
    handler.onCompressedTrace(std::string_view(trace, rest.size() + 1));
    if (handler.statusText().size() > 65535)
        std::abort();
    delete[] trace;
    return 0;
}
