// Splits arbitrary text into lines and gives them to the item builder as the answers of poll
// cycles: the first byte picks the dialect and how each answer ended, every line goes to every
// answer of the cycle and to the registration URCs. Two cycles run on one builder so that the
// remembered neighbour count plays its part, then the blank and identity items.
#include "modem/ModemItemBuilder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

std::vector<std::string> linesOf(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        lines.emplace_back(text.substr(start, stop - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// Each (id, index) at most once; the neighbour vectors at indexes from 0, every other item as
// no vector.
void check(const std::vector<ModemItem>& items)
{
    std::map<std::pair<std::string, int>, int> seen;
    for (const ModemItem& item : items) {
        const bool rightIndex =
            item.id.starts_with("nb.") ? item.index >= 0 : item.index == ModemItem::kScalarIndex;
        if (item.id.empty() || !rightIndex || ++seen[{item.id, item.index}] > 1)
            std::abort();
    }
}

ModemCycle cycleOf(const std::vector<std::string>& lines, std::uint8_t choice)
{
    const ModemAnswer::Final final = (choice & 0x4) != 0 ? ModemAnswer::Final::Error : ModemAnswer::Final::Ok;
    const ModemAnswer answer{lines, final, -1};
    ModemCycle cycle;
    cycle.dialect = static_cast<ModemDialect>(choice % 3);
    for (std::optional<ModemAnswer>* slot :
         {&cycle.cops, &cycle.creg, &cycle.cgreg, &cycle.cereg, &cycle.csq, &cycle.cesq, &cycle.qengServing,
          &cycle.qengNeighbour, &cycle.ceng})
        *slot = answer;
    if ((choice & 0x8) != 0)
        cycle.cpsi = ModemAnswer{lines, ModemAnswer::Final::Ok, -1};
    if ((choice & 0x10) != 0 && !lines.empty()) {
        cycle.cregUrc = lines.front();
        cycle.cgregUrc = lines.back();
        cycle.ceregUrc = lines.front();
    }
    return cycle;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t choice = data[0];
    const std::vector<std::string> lines =
        linesOf(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    ModemItemBuilder builder;
    check(builder.cycleItems(cycleOf(lines, choice)));
    check(builder.cycleItems(cycleOf(lines, static_cast<std::uint8_t>(choice ^ 0x4))));
    check(builder.blankItems());
    const ModemAnswer answer{lines, ModemAnswer::Final::Ok, -1};
    check(builder.identityItems(&answer, &answer, &answer, &answer, static_cast<ModemDialect>(choice % 3)));
    return 0;
}
