/*
 * One table ties each staged fault to its command-line name, the dialects that can show it and the
 * wording of a refusal. Lookups scan it by name or, through rowOf, by enum value. CellFault::None
 * has no row, so it cannot be named, its name comes back empty and it is expressible in no
 * dialect.
 */
#include "sim/CellFault.h"

namespace {

// One bit per dialect lets a row hold a set of them: Quectel | SimcomCpsi is 2 | 4 = 6.
enum DialectBit : unsigned {
    Generic = 1u << 0,
    Quectel = 1u << 1,
    SimcomCpsi = 1u << 2,
    SimcomCeng = 1u << 3,
};

struct CellFaultRow {
    CellFault fault;
    std::string_view name;
    unsigned dialects;      // DialectBit mask
    std::string_view needs; // what the other dialects' answers lack
};

// AT+CPSI? carries no BSIC and no neighbours; AT+CENG? only GSM; the generic module only
// what +COPS and the registration answers say.
constexpr CellFaultRow cellFaultRows[] = {
    {CellFault::NewChannel, "new-channel", Quectel | SimcomCpsi | SimcomCeng,
     "an engineering answer with the channel"},
    {CellFault::ChannelNewCell, "channel-new-cell", Quectel | SimcomCpsi | SimcomCeng,
     "an engineering answer with the channel and the BSIC or PCI"},
    {CellFault::NewAreaCode, "new-area-code", Generic | Quectel | SimcomCpsi | SimcomCeng, ""},
    {CellFault::LacUnlikeNeighbours, "lac-unlike-neighbours", Quectel | SimcomCeng,
     "GSM neighbours with a LAC"},
    {CellFault::NeighboursVanish, "neighbours-vanish", Quectel | SimcomCeng, "neighbour cells"},
    {CellFault::ForeignMcc, "foreign-mcc", Generic | Quectel | SimcomCpsi | SimcomCeng, ""},
    {CellFault::LteToGsm, "lte-to-gsm", Generic | Quectel | SimcomCpsi, "a module with LTE"},
};

unsigned bitOf(ModemDialect dialect)
{
    // There is no default label, so a compiler that checks enum switches can point out a dialect
    // added later.
    switch (dialect) {
    case ModemDialect::Generic: return Generic;
    case ModemDialect::Quectel: return Quectel;
    case ModemDialect::SimcomCpsi: return SimcomCpsi;
    case ModemDialect::SimcomCeng: return SimcomCeng;
    case ModemDialect::None: return 0;
    }
    return 0;
}

// The pointer leads into the static table and stays valid; it is null for a fault without a row,
// so callers test it.
const CellFaultRow* rowOf(CellFault fault)
{
    for (const CellFaultRow& row : cellFaultRows) {
        if (row.fault == fault) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace

std::optional<CellFault> cellFaultNamed(std::string_view name)
{
    for (const CellFaultRow& row : cellFaultRows) {
        if (row.name == name) {
            return row.fault;
        }
    }
    return std::nullopt;
}

std::string_view cellFaultName(CellFault fault)
{
    const CellFaultRow* row = rowOf(fault);
    return row ? row->name : std::string_view();
}

bool cellFaultExpressible(CellFault fault, ModemDialect dialect)
{
    const CellFaultRow* row = rowOf(fault);
    // LteToGsm has mask 1 | 2 | 4 = 7; SimcomCeng is 8, and 7 & 8 = 0, so it is refused there.
    return row && (row->dialects & bitOf(dialect)) != 0;
}

std::string_view cellFaultNeeds(CellFault fault)
{
    const CellFaultRow* row = rowOf(fault);
    return row ? row->needs : std::string_view();
}
