#include "maker/prismel/prismel.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

static_assert(sizeof(PdiFilterRecord) == 394);

namespace {

// Which description sets this process has initialised: bit 0 decoder, bit 1 encoder.
std::atomic<unsigned> initialisedSets{0};
constexpr unsigned kDecoderSet = 1;
constexpr unsigned kEncoderSet = 2;
constexpr int kMaxFilters = 256;

struct Filter {
    bool enabled;
    std::string element;
    std::string pattern;
};

std::string boundedText(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

// Glob match with '*' only; iterative with one back-tracking point, linear in practice.
bool matches(const char* pattern, const char* text)
{
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*text != '\0') {
        if (*pattern == '*') {
            star = pattern++;
            resume = text;
        } else if (*pattern == *text) {
            ++pattern;
            ++text;
        } else if (star != nullptr) {
            pattern = star + 1;
            text = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') {
        ++pattern;
    }
    return *pattern == '\0';
}

} // namespace

struct PdiContext {
    std::vector<Filter> filters;
};

extern "C" {

void kdx_init(void)
{
    initialisedSets.fetch_or(kDecoderSet);
}

void kex_init(void)
{
    initialisedSets.fetch_or(kEncoderSet);
}

PdiContext* pdi_createContext(const PdiFilterRecord* filters, int count)
{
    if (initialisedSets.load() != (kDecoderSet | kEncoderSet) || count < 0 || count > kMaxFilters ||
        (filters == nullptr && count > 0)) {
        return nullptr;
    }
    auto* context = new PdiContext;
    for (int i = 0; i < count; ++i) {
        const PdiFilterRecord& record = filters[i];
        context->filters.push_back({record.enabled != 0, boundedText(record.element, sizeof record.element),
                                    boundedText(record.pattern, sizeof record.pattern)});
    }
    return context;
}

void pdi_destroyContext(PdiContext* context)
{
    delete context;
}

int pdi_isSelected(const PdiContext* context, const char* primitiveName)
{
    if (context == nullptr || primitiveName == nullptr) {
        return 0;
    }
    for (const Filter& filter : context->filters) {
        if (filter.enabled && matches(filter.pattern.c_str(), primitiveName)) {
            return 1;
        }
    }
    return 0;
}

} // extern "C"
