/*
 * Picks the names of a serving cell's parts by its RAT, compared as exact text, and writes the
 * cell out with them.
 */
#include "watch/CellWatchCycle.h"

namespace {

const std::string& orUnknown(const std::string& part)
{
    static const std::string unknown = "?";
    return part.empty() ? unknown : part;
}

} // namespace

bool CellWatchServing::present() const
{
    return rat == "GSM" || rat == "UMTS" || rat == "LTE" || rat == "NR";
}

const char* CellWatchServing::areaCodeName() const
{
    return isGsmOrUmts() ? "LAC" : "TAC";
}

const char* CellWatchServing::channelName() const
{
    if (rat == "GSM")
        return "ARFCN";
    if (rat == "UMTS")
        return "UARFCN";
    // GSM and UMTS have returned by now, so any RAT other than NR, even a blank one, is named as
    // LTE is.
    return rat == "NR" ? "NR-ARFCN" : "EARFCN";
}

const char* CellWatchServing::codeName() const
{
    if (rat == "GSM")
        return "BSIC";
    return hasCode() ? "PCI" : "";
}

std::string CellWatchServing::text() const
{
    return orUnknown(mcc) + "-" + orUnknown(mnc) + " " + areaCodeName() + " " + orUnknown(areaCode) + " CI " +
           orUnknown(cellId);
}
