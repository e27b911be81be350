/*
 * Turns dialect names into values and back through one table, so both directions agree. None has
 * no row: no text yields it, and its name comes back as an empty view. Matching is exact, upper
 * and lower case included.
 */
#include "sim/ModemDialect.h"

#include <utility>

namespace {

constexpr std::pair<std::string_view, ModemDialect> dialectNames[] = {
    {"generic", ModemDialect::Generic},
    {"quectel", ModemDialect::Quectel},
    {"simcom-cpsi", ModemDialect::SimcomCpsi},
    {"simcom-ceng", ModemDialect::SimcomCeng},
};

} // namespace

std::optional<ModemDialect> modemDialectNamed(std::string_view name)
{
    for (const auto& [text, dialect] : dialectNames) {
        if (name == text) {
            return dialect;
        }
    }
    return std::nullopt;
}

std::string_view modemDialectName(ModemDialect dialect)
{
    for (const auto& [text, named] : dialectNames) {
        if (named == dialect) {
            return text;
        }
    }
    return {};
}
