// Item deliveries and cycle ends as text, one per line: "<id>\t<index>\t<value>" is a delivery
// (a missing or bad index is -1), "@<microseconds>" ends a cycle at that time. A first line
// "home <list>" sets the home MCCs; the first byte picks a table capacity of 1 to 8, so that
// the least recently seen entries are dropped all the time.
#include "watch/CellWatch.h"
#include "watch/CellWatchRule.h"
#include "watch/CellWatchSnapshot.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

template <typename Number> Number numberOr(std::string_view text, Number fallback)
{
    Number value = fallback;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : fallback;
}

std::size_t ruleIndex(const std::string& rule)
{
    const auto found = std::find(kCellWatchRuleNames.begin(), kCellWatchRuleNames.end(), rule);
    if (found == kCellWatchRuleNames.end())
        std::abort();
    return static_cast<std::size_t>(found - kCellWatchRuleNames.begin());
}

// One line per firing of a known rule, in the order of the rules, each of the cycle.
void checkAlerts(const std::vector<CellWatchAlert>& alerts, const CellWatchCycle& cycle)
{
    std::size_t nextRule = 0;
    for (const CellWatchAlert& alert : alerts) {
        const std::size_t rule = ruleIndex(alert.rule);
        if (rule < nextRule || alert.timeUs != cycle.timeUs || alert.cell != cycle.serving.text() ||
            !alert.details.starts_with(alert.cell) || alert.line() != alert.rule + ": " + alert.details ||
            alert.position != cycle.position)
            std::abort();
        nextRule = rule + 1;
    }
    if (!alerts.empty() && !cycle.serving.present())
        std::abort();
}

void deliver(CellWatchSnapshot& snapshot, std::string_view line)
{
    const std::size_t idEnd = line.find('\t');
    const std::string_view id = line.substr(0, idEnd);
    if (idEnd == std::string_view::npos) {
        snapshot.take(id, -1, {});
        return;
    }
    const std::string_view rest = line.substr(idEnd + 1);
    const std::size_t indexEnd = rest.find('\t');
    const int index = numberOr<int>(rest.substr(0, indexEnd), -1);
    snapshot.take(id, index,
                  indexEnd == std::string_view::npos ? std::string_view() : rest.substr(indexEnd + 1));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    CellWatchSettings settings;
    settings.capacity = 1 + data[0] % 8;
    if (input.starts_with("home ")) {
        const std::size_t end = input.find('\n');
        settings.homeMccs =
            CellWatchSettings::parseHomeMccs(input.substr(5, end == input.npos ? end : end - 5));
        input = end == input.npos ? std::string_view() : input.substr(end + 1);
    }
    CellWatchSnapshot snapshot;
    CellWatch watch(std::move(settings));
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        const std::string_view line = input.substr(0, end);
        input = end == input.npos ? std::string_view() : input.substr(end + 1);
        if (!line.starts_with('@')) {
            deliver(snapshot, line);
            continue;
        }
        const CellWatchCycle cycle = snapshot.cycle(numberOr<std::int64_t>(line.substr(1), 0));
        checkAlerts(watch.evaluate(cycle), cycle);
    }
    return 0;
}
