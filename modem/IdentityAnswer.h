#pragma once

#include "modem/ModemDialect.h"

#include <string>
#include <string_view>
#include <vector>

// The free-text answers of AT+CGMI, AT+CGMM, AT+CGMR and AT+CGSN, and the dialect a maker's
// name stands for. Pure functions; any thread.

// The answer text of a free-text command given its own prefix ("+CGMI"): the last line that is
// neither an unsolicited result code ("RING", "RDY", a line starting with "+" other than the
// prefix) nor the echo of the command, without that prefix and its colon, trimmed, and without
// enclosing quotes. Empty when no such line exists.
std::string identityText(const std::vector<std::string>& lines, std::string_view prefix);

// QUECTEL when `maker` contains "QUECTEL", SIMCOM when it contains "SIMCOM" (ignoring case),
// GENERIC otherwise.
ModemDialect dialectFromMaker(std::string_view maker);

// "GENERIC", "QUECTEL" or "SIMCOM".
std::string_view dialectText(ModemDialect dialect);
