/*
 * Reads two kinds of engineering line into cell fields. parseSimcomCpsi picks a reader by the
 * system name in field 0 and fills one serving cell. parseSimcomCengLine handles a single line of
 * a longer listing and returns its index with either a serving or a neighbour cell, so the caller
 * has to gather the lines. The helpers take apart values that share a field and settle whether a
 * level is in whole units or tenths.
 */
#include "modem/SimcomEngineeringAnswer.h"

#include "modem/AnswerFields.h"

#include <vector>

namespace {

using Fields = std::vector<std::string_view>;

// Beyond these a level can only be in tenths of its unit.
constexpr std::int64_t lowestRsrqDb = -40;
constexpr std::int64_t lowestRsrpDbm = -200;
constexpr std::int64_t lowestRssiDbm = -150;

// Index 0 is the serving cell, 1 to 6 are neighbours.
constexpr int highestCengNeighbour = 6;
// "<arfcn>,<rxl>,<bsic>,<mcc>,<mnc>,<lac>": the neighbour layout without the cell id.
constexpr std::size_t cengNeighbourFieldsWithoutCellId = 6;

// Changes only A to Z, so the result does not depend on the locale.
std::string lowerCase(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// Tells the unit from the size of the value. With the RSRQ limit of -40, "-105" is below it and
// becomes -10.5, while "-12" stays -12. A value equal to the limit counts as whole units.
std::optional<double> levelOrTenths(std::string_view field, std::int64_t lowest)
{
    const std::optional<std::int64_t> value = decimalValue(field);
    if (!value)
        return std::nullopt;
    if (*value < lowest)
        return static_cast<double>(*value) / 10.0;
    return static_cast<double>(*value);
}

std::string withoutBlanks(std::string_view text)
{
    std::string result;
    for (char c : text) {
        if (c != ' ' && c != '\t')
            result += c;
    }
    return result;
}

void readOperator(std::string_view field, ServingCellFields& cell)
{
    // MCC and MNC share one field, joined by a dash. They are kept as text so that the leading
    // zero of an MNC such as "01" survives.
    const auto [mcc, mnc] = splitAtDash(field);
    cell.mcc = std::string(textValue(mcc));
    cell.mnc = std::string(textValue(mnc));
}

// "<arfcn> <band text>", e.g. "27 EGSM 900"; the band from the ARFCN where no text follows.
void readGsmChannelAndBand(std::string_view field, ServingCellFields& cell)
{
    // Trimmed first, or a leading blank would be taken for the one between channel and band.
    field = trimBlanks(field);
    const std::size_t blank = field.find(' ');
    // Without a blank, find returns npos and substr takes the whole field as the channel.
    cell.channel = decimalValue(field.substr(0, blank));
    const std::string band =
        blank == std::string_view::npos ? std::string() : withoutBlanks(field.substr(blank));
    // "27 EGSM 900" gives channel 27 and band "EGSM900". When the band is derived instead, no
    // field of the line supplies the flag, so it is fixed to false.
    cell.band = band.empty() ? gsmBandFromArfcn(cell.channel, false) : band;
}

void readGsmCpsi(const Fields& f, ServingCellFields& cell)
{
    cell.rat = "GSM";
    readOperator(fieldAt(f, 2), cell);
    cell.lac = hexValue(fieldAt(f, 3));
    // The cell id is decimal in this line, though the area before it is hexadecimal; the +CENG
    // lines give both in hexadecimal.
    cell.cellId = decimalValue(fieldAt(f, 4));
    readGsmChannelAndBand(fieldAt(f, 5), cell);
    cell.rxlevDbm = gsmRxlevDbm(decimalValue(fieldAt(f, 6)));
    const auto [c1, c2] = splitAtDash(fieldAt(f, 8));
    cell.c1 = decimalValue(c1);
    cell.c2 = decimalValue(c2);
}

void readLteCpsi(const Fields& f, ServingCellFields& cell)
{
    cell.rat = "LTE";
    readOperator(fieldAt(f, 2), cell);
    cell.tac = hexValue(fieldAt(f, 3));
    cell.cellId = decimalValue(fieldAt(f, 4));
    cell.pci = decimalValue(fieldAt(f, 5));
    cell.band = lteBandText(textValue(fieldAt(f, 6)));
    cell.channel = decimalValue(fieldAt(f, 7));
    // RSRQ precedes RSRP, and each has its own limit: -105 is tenths as an RSRQ but a plausible
    // whole RSRP.
    cell.rsrqDb = levelOrTenths(fieldAt(f, 10), lowestRsrqDb);
    cell.rsrpDbm = levelOrTenths(fieldAt(f, 11), lowestRsrpDbm);
    cell.rssiDbm = levelOrTenths(fieldAt(f, 12), lowestRssiDbm);
    // Taken in the unit it comes in, without the test for tenths.
    const std::optional<std::int64_t> sinr = decimalValue(fieldAt(f, 13));
    if (sinr)
        cell.sinrDb = static_cast<double>(*sinr);
}

// Reading ends at the cell id, so channel and levels stay unset.
void readWcdmaCpsi(const Fields& f, ServingCellFields& cell)
{
    cell.rat = "UMTS";
    readOperator(fieldAt(f, 2), cell);
    cell.lac = hexValue(fieldAt(f, 3));
    cell.cellId = decimalValue(fieldAt(f, 4));
}

// "<arfcn>,<rxl>,<rxq>,<mcc>,<mnc>,<bsic>,<cellid hex>,<rla>,<txp>,<lac hex>,<ta>"
ServingCellFields cengServing(const Fields& f)
{
    // The positions count inside the quoted part of the line, so the channel is field 0. Fields 7
    // and 8 are not stored.
    ServingCellFields cell;
    cell.rat = "GSM";
    cell.channel = decimalValue(fieldAt(f, 0));
    cell.band = gsmBandFromArfcn(cell.channel, false);
    cell.rxlevDbm = gsmRxlevDbm(decimalValue(fieldAt(f, 1)));
    cell.rxqual = decimalValue(fieldAt(f, 2));
    cell.mcc = std::string(textValue(fieldAt(f, 3)));
    cell.mnc = std::string(textValue(fieldAt(f, 4)));
    cell.bsic = decimalValue(fieldAt(f, 5));
    cell.cellId = hexValue(fieldAt(f, 6));
    cell.lac = hexValue(fieldAt(f, 9));
    cell.ta = decimalValue(fieldAt(f, 10));
    return cell;
}

// "<arfcn>,<rxl>,<bsic>,<cellid hex>,<mcc>,<mnc>,<lac hex>", or the same without the cell id.
NeighbourCellFields cengNeighbour(const Fields& f)
{
    NeighbourCellFields cell;
    cell.rat = "GSM";
    cell.channel = decimalValue(fieldAt(f, 0));
    cell.rxlevDbm = gsmRxlevDbm(decimalValue(fieldAt(f, 1)));
    cell.bsic = decimalValue(fieldAt(f, 2));
    // Without the cell id all later fields move up by one, which puts the area at 5 instead of 6.
    // Any count other than six is read as the longer layout.
    if (f.size() == cengNeighbourFieldsWithoutCellId) {
        cell.lac = hexValue(fieldAt(f, 5));
    } else {
        cell.cellId = hexValue(fieldAt(f, 3));
        cell.lac = hexValue(fieldAt(f, 6));
    }
    return cell;
}

} // namespace

ServingCellFields parseSimcomCpsi(std::string_view line)
{
    ServingCellFields cell;
    const std::optional<std::string_view> body = answerBody(line, "+CPSI:");
    if (!body)
        return cell;
    const Fields fields = splitFields(*body);
    // Read before the system is looked at, so a line of a system without a reader still gives its
    // state.
    cell.state = lowerCase(textValue(fieldAt(fields, 1)));
    const std::string_view system = fieldAt(fields, 0);
    if (system == "GSM")
        readGsmCpsi(fields, cell);
    else if (system == "LTE")
        readLteCpsi(fields, cell);
    else if (system == "WCDMA")
        readWcdmaCpsi(fields, cell);
    return cell;
}

SimcomCengLine parseSimcomCengLine(std::string_view line)
{
    SimcomCengLine result;
    const std::optional<std::string_view> body = answerBody(line, "+CENG:");
    if (!body)
        return result;
    const Fields outer = splitFields(*body);
    // The cell lines carry their fields quoted as one; the first line has two bare numbers.
    const Fields inner = splitFields(fieldAt(outer, 1));
    const std::optional<int> k = codeValue(fieldAt(outer, 0));
    // The size test drops the first line of the listing: its leading number may well lie within 0
    // to 6, but its second part holds just one field.
    if (!k || *k > highestCengNeighbour || inner.size() < 2)
        return result;
    // Set only once the line is known to describe a cell, so an index in the result means that
    // serving or neighbour is filled.
    result.cell = k;
    if (*k == 0)
        result.serving = cengServing(inner);
    else
        result.neighbour = cengNeighbour(inner);
    return result;
}
