#pragma once

#include "modem/ModemAnswer.h"
#include "modem/ModemCycle.h"
#include "modem/ModemDialect.h"
#include "modem/ModemItem.h"

#include <string>
#include <vector>

// Turns a module's answers into the items of the modem vocabulary: modem.*, net.*, reg.*,
// sig.*, cell.* and the neighbour vectors nb.*. Every call returns each item it covers exactly
// once (per index for nb.*), blanks included, in a stable order, so that nothing stale stays on
// a page: an item the answers in force do not hold is delivered as the empty text.
//
// The serving cell comes from the dialect's engineering answer; where that holds no serving
// cell (GENERIC, an error, searching, no service), cell.rat, cell.mcc and cell.mnc come from
// +COPS and cell.lac, cell.tac and cell.id from the registration answers: +CEREG for LTE and NR,
// otherwise +CGREG, or +CREG where +CGREG holds no area and cell.
//
// The builder remembers how many neighbours it delivered, so that indexes past the last
// neighbour of a later cycle are blanked. It is not shared: one thread (the engine's) calls it.
class ModemItemBuilder {
  public:
    // The net.*, reg.*, sig.*, cell.* and nb.* items of one poll cycle. nb.* runs over the
    // neighbours of this cycle and of the one before (at least index 0).
    std::vector<ModemItem> cycleItems(const ModemCycle& cycle);

    // modem.maker, modem.model, modem.revision, modem.imei and modem.dialect from the start-up
    // answers; a null or failed answer gives the blank.
    std::vector<ModemItem> identityItems(const ModemAnswer* maker, const ModemAnswer* model,
                                         const ModemAnswer* revision, const ModemAnswer* serial,
                                         ModemDialect dialect) const;

    // Every item of the vocabulary blank, nb.* over the neighbours delivered last (at least
    // index 0); the module is lost, so the remembered neighbour count starts again from none.
    std::vector<ModemItem> blankItems();

  private:
    int deliveredNeighbours_ = 0;
};

// A number in decimal the shortest way: no trailing zeros, no decimal point for whole numbers
// ("-85", "-14.5", "-9.4"); the empty text for infinities and NaN.
std::string formatModemNumber(double value);
