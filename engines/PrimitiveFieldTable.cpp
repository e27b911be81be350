#include "engines/PrimitiveFieldTable.h"

namespace {
using D = PrimitiveDecoder;
} // namespace

// "arfcn" appears twice; lookups by field name find the first row.
const std::array<PrimitiveField, kPrimitiveFieldCount> primitiveFieldTable{{
    {"s_rxlev", "RxLev", 0x0025, "L1", "PL", D::LevelByte},
    {"bsic", "BSIC", 0x1708, "PL", "RR", D::BsicByte},
    {"C1", "C1", 0, "RR", "PCO", D::Byte},
    {"C2", "C2", 0, "RR", "PCO", D::Byte},
    {"rx_lev_full", "RX_Level_Full", 0x1701, "PL", "RR", D::Byte},
    {"rx_lev_sub", "RX_Level_Sub", 0x1701, "PL", "RR", D::Byte},
    {"rx_qual_full", "RX_Qual_Full", 0x1701, "PL", "RR", D::Byte},
    {"rx_qual_sub", "RX_Qual_Sub", 0x1701, "PL", "RR", D::Byte},
    {"arfcn", "ARFCN", 0x1701, "PL", "RR", D::Byte},
    {"nmo", "NMO", 0x1709, "PL", "RR", D::Byte},
    {"lac", "LAC", 0x1709, "PL", "RR", D::Word32},
    {"rac", "RAC", 0x1709, "PL", "RR", D::Word32},
    {"cell_ident", "Cell_ID", 0x1709, "PL", "RR", D::Word32},
    {"plmn", "PLMN", 0x1709, "PL", "RR", D::PlmnDigits},
    {"tsc", "TSC", 0x5706, "RR", "PL", D::Byte},
    {"tn", "Time_Slot", 0x5706, "RR", "PL", D::Byte},
    {"arfcn", "ARFCN", 0x5706, "RR", "PL", D::Word32},
}};
