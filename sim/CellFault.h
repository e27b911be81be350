#pragma once

#include "sim/ModemDialect.h"

#include <optional>
#include <string_view>

// A staged change of the serving or neighbour cells of the kind a fake base station or a broken
// network plan shows; None lets the module drive as usual.
enum class CellFault {
    None,
    NewChannel,          // the serving cell moves to another ARFCN or EARFCN
    ChannelNewCell,      // the serving cell's channel and BSIC or PCI carry another cell id
    NewAreaCode,         // the serving cell keeps id and channel, its LAC or TAC changes
    LacUnlikeNeighbours, // every GSM neighbour reports a LAC other than the serving one
    NeighboursVanish,    // the serving cell reports no neighbours any more
    ForeignMcc,          // the network's MCC becomes one outside 200..799
    LteToGsm,            // from a strong LTE cell the module drops to GSM
};

// The fault named on the command line ("new-channel", "channel-new-cell", ...).
std::optional<CellFault> cellFaultNamed(std::string_view name);
std::string_view cellFaultName(CellFault fault);
// Whether the dialect's answers can show the fault at all: a channel needs an engineering
// answer, a BSIC or PCI one that carries it, neighbour LACs GSM neighbour lines with a LAC, a
// fall-back from LTE a module that has LTE.
bool cellFaultExpressible(CellFault fault, ModemDialect dialect);
// What the fault needs of the answers, for the message that refuses it.
std::string_view cellFaultNeeds(CellFault fault);
