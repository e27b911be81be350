#pragma once

#include "modem/ModemAnswer.h"
#include "modem/ModemDialect.h"

#include <optional>
#include <string>

// What one poll cycle brought back. An answer is absent when its command was not sent in this
// cycle (left out as unsupported, or not one of the dialect's commands); a sent command always
// has an answer, an error or a time-out among them.
struct ModemCycle {
    ModemDialect dialect = ModemDialect::Generic;

    std::optional<ModemAnswer> cops;  // AT+COPS?
    std::optional<ModemAnswer> creg;  // AT+CREG?
    std::optional<ModemAnswer> cgreg; // AT+CGREG?
    std::optional<ModemAnswer> cereg; // AT+CEREG?
    std::optional<ModemAnswer> csq;   // AT+CSQ
    std::optional<ModemAnswer> cesq;  // AT+CESQ

    std::optional<ModemAnswer> qengServing;   // AT+QENG="servingcell"
    std::optional<ModemAnswer> qengNeighbour; // AT+QENG="neighbourcell"
    std::optional<ModemAnswer> cpsi;          // AT+CPSI?
    std::optional<ModemAnswer> ceng;          // AT+CENG?

    // The last registration URC of each kind ("+CREG: <stat>[,<lac>,<ci>[,<AcT>]]" and the same
    // for +CGREG and +CEREG) that arrived after its polled answer; it takes the answer's place.
    std::optional<std::string> cregUrc;
    std::optional<std::string> cgregUrc;
    std::optional<std::string> ceregUrc;
};
