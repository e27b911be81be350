#pragma once

#include "modem/CellFields.h"

#include <optional>
#include <string_view>

// Quectel's engineering answers: AT+QENG="servingcell" and AT+QENG="neighbourcell". Pure
// functions; any thread.

// Reads a `+QENG: "servingcell",<state>,<rat>,...` line. GSM, WCDMA and the LTE layouts (LTE,
// CAT-M, CAT-NB, eMTC, NBIoT) give a serving cell; SEARCH (the line ends after the state) and
// other radios give only the state. Another line gives no fields.
ServingCellFields parseQuectelServingCell(std::string_view line);

// Reads one neighbour line: "neighbourcell intra" and "neighbourcell inter" (LTE), and
// "neighbourcell" with GSM in its two layouts (MCC first, or ARFCN first with <rssi> as the
// level); of WCDMA neighbours, and of LTE neighbours in another layout than intra or inter,
// only the radio and channel. Nothing for a line that is no neighbour line.
std::optional<NeighbourCellFields> parseQuectelNeighbourCell(std::string_view line);
