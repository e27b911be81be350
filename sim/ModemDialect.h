#pragma once

#include <optional>
#include <string_view>

// Which kind of cellular module the simulator plays; None keeps the old handset with its
// AT%EM classes.
enum class ModemDialect { None, Generic, Quectel, SimcomCpsi, SimcomCeng };

// The dialect named on the command line ("generic", "quectel", "simcom-cpsi", "simcom-ceng").
std::optional<ModemDialect> modemDialectNamed(std::string_view name);
std::string_view modemDialectName(ModemDialect dialect);
