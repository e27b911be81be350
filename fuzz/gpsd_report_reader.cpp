// gpsd's byte stream as arbitrary bytes (and the setting that names gpsd's address): the splitter cuts them
// into lines (the reads fall at every 0x00 byte), each line goes to the report reader and its items to the
// builder.
#include "position/GpsdLineSplitter.h"
#include "position/GpsdReport.h"
#include "position/GpsdServerAddress.h"
#include "position/PositionItemBuilder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void checkItems(const GpsdReport& report)
{
    for (const PositionItem& item : PositionItemBuilder::itemsOf(report)) {
        if (item.index != PositionItem::kScalarIndex || !item.id.starts_with("gps.") || item.value == "-0")
            std::abort();
    }
}

void readLines(GpsdLineSplitter& splitter)
{
    for (const std::string& line : splitter.takeLines()) {
        if (line.empty() || line.size() > GpsdLineSplitter::kMaxLineLength ||
            line.find('\n') != std::string::npos)
            std::abort();
        const GpsdReport report = GpsdReport::read(line);
        if ((report.kind == GpsdReport::Kind::NotAReport) == report.reason.empty())
            std::abort();
        checkItems(report);
    }
    splitter.takeNotes();
}

// The "GpsdServer" setting: an address read back from its own text is the same address.
void checkAddress(std::string_view setting)
{
    const std::optional<GpsdServerAddress> address = GpsdServerAddress::parse(setting);
    if (address && GpsdServerAddress::parse(address->text()) != address)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    GpsdLineSplitter splitter;
    std::size_t start = 0;
    while (start <= input.size()) {
        const std::size_t end = std::min(input.find('\0', start), input.size());
        splitter.feed(input.substr(start, end - start));
        readLines(splitter);
        start = end + 1;
    }
    // The whole input as one line too, so that the reader sees lines the splitter would cut.
    checkItems(GpsdReport::read(input));
    checkAddress(input);
    return 0;
}
