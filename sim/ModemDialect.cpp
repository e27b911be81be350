#include "sim/ModemDialect.h"

#include <utility>

std::optional<ModemDialect> modemDialectNamed(std::string_view name)
{
    static constexpr std::pair<std::string_view, ModemDialect> names[] = {
        {"generic", ModemDialect::Generic},
        {"quectel", ModemDialect::Quectel},
        {"simcom-cpsi", ModemDialect::SimcomCpsi},
        {"simcom-ceng", ModemDialect::SimcomCeng},
    };
    for (const auto& [text, dialect] : names) {
        if (name == text) {
            return dialect;
        }
    }
    return std::nullopt;
}
