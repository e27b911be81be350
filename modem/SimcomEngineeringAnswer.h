#pragma once

#include "modem/CellFields.h"

#include <optional>
#include <string_view>

// SIMCOM's engineering answers: AT+CPSI? and, on GSM-only modules, AT+CENG?. Pure functions;
// any thread.

// Reads a "+CPSI:" line. GSM and LTE give the serving cell, WCDMA its radio, state, MCC, MNC, LAC
// and id; "NO SERVICE" or any other system gives only the state (the opmode in lower case).
// LTE levels given in tenths (RSRQ below -40, RSRP below -200, RSSI below -150) are scaled.
ServingCellFields parseSimcomCpsi(std::string_view line);

// One "+CENG:" line of the answer to AT+CENG?.
struct SimcomCengLine {
    // <k> of a cell line: 0 is the serving cell, 1 to 6 a neighbour; nothing for the first line
    // ("+CENG: <mode>,<ncell>") and any other line.
    std::optional<int> cell;
    ServingCellFields serving;     // set when cell is 0
    NeighbourCellFields neighbour; // set when cell is 1 to 6
};
SimcomCengLine parseSimcomCengLine(std::string_view line);
