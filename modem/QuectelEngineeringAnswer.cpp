/*
 * Reads engineering lines into serving and neighbour cell fields, purely by position. Both parsers
 * split the line and pick a reader by the radio name, which is field 2 of a serving line and field
 * 1 of a neighbour line. The readers get the whole field list, so their positions count from the
 * kind of line at 0. No state is kept between lines.
 */
#include "modem/QuectelEngineeringAnswer.h"

#include "modem/AnswerFields.h"

#include <array>
#include <vector>

namespace {

using Fields = std::vector<std::string_view>;

// Pairs the module's word for the connection state with the word stored in the cell.
struct StateText {
    std::string_view answer;
    std::string_view item;
};

constexpr std::array<StateText, 4> stateTexts = {{
    {"SEARCH", "searching"},
    {"LIMSRV", "limited"},
    {"NOCONN", "idle"},
    {"CONNECT", "connected"},
}};

// Radios that Quectel reports in the LTE layout of the serving cell line.
constexpr std::array<std::string_view, 5> lteLayoutRats = {"LTE", "CAT-M", "CAT-NB", "eMTC", "NBIoT"};

// The GSM neighbour line with MCC first has 13 fields, the one with ARFCN first 11.
constexpr std::size_t gsmNeighbourFieldsWithMcc = 12;

// The match is exact, including case. An unlisted word gives an empty state, and the rest of the
// line is still read.
std::string stateText(std::string_view state)
{
    for (const StateText& row : stateTexts) {
        if (row.answer == state)
            return std::string(row.item);
    }
    return {};
}

bool isLteLayout(std::string_view rat)
{
    for (std::string_view name : lteLayoutRats) {
        if (name == rat)
            return true;
    }
    return false;
}

std::optional<double> level(std::string_view field)
{
    const std::optional<std::int64_t> value = decimalValue(field);
    if (!value)
        return std::nullopt;
    return static_cast<double>(*value);
}

// Fields after `"servingcell",<state>,"GSM"`.
void readGsmServing(const Fields& f, ServingCellFields& cell)
{
    cell.rat = "GSM";
    cell.mcc = std::string(textValue(fieldAt(f, 3)));
    cell.mnc = std::string(textValue(fieldAt(f, 4)));
    // Area and cell id are hexadecimal, the other numbers of this line decimal: "10" means 16 here
    // but 10 as a channel.
    cell.lac = hexValue(fieldAt(f, 5));
    cell.cellId = hexValue(fieldAt(f, 6));
    cell.bsic = decimalValue(fieldAt(f, 7));
    cell.channel = decimalValue(fieldAt(f, 8));
    // The channel alone does not settle the band, as 512 to 810 exist in both the 1800 and the
    // 1900 band; the flag from field 9 goes along to decide. Without a value there the comparison
    // with 1 is false.
    cell.band = gsmBandFromArfcn(cell.channel, decimalValue(fieldAt(f, 9)) == 1);
    cell.rxlevDbm = gsmRxlevDbm(decimalValue(fieldAt(f, 10)));
    cell.c1 = decimalValue(fieldAt(f, 14));
    cell.c2 = decimalValue(fieldAt(f, 15));
    // Timing advance and receive quality exist only on a dedicated channel.
    if (cell.state == "connected") {
        cell.ta = decimalValue(fieldAt(f, 19));
        cell.rxqual = decimalValue(fieldAt(f, 25));
    }
}

// The positions match the GSM layout up to the cell id; field 7 is then the channel, where GSM has
// the BSIC. No levels are read.
void readWcdmaServing(const Fields& f, ServingCellFields& cell)
{
    cell.rat = "UMTS";
    cell.mcc = std::string(textValue(fieldAt(f, 3)));
    cell.mnc = std::string(textValue(fieldAt(f, 4)));
    cell.lac = hexValue(fieldAt(f, 5));
    cell.cellId = hexValue(fieldAt(f, 6));
    cell.channel = decimalValue(fieldAt(f, 7));
}

// MCC and all that follows it start one place later than in the GSM and WCDMA layouts, because
// field 3, which is not read, comes before them. Fields 10 and 11 are skipped as well.
void readLteServing(const Fields& f, ServingCellFields& cell)
{
    cell.rat = "LTE";
    cell.mcc = std::string(textValue(fieldAt(f, 4)));
    cell.mnc = std::string(textValue(fieldAt(f, 5)));
    cell.cellId = hexValue(fieldAt(f, 6));
    cell.pci = decimalValue(fieldAt(f, 7));
    cell.channel = decimalValue(fieldAt(f, 8));
    cell.band = lteBandText(textValue(fieldAt(f, 9)));
    cell.tac = hexValue(fieldAt(f, 12));
    cell.rsrpDbm = level(fieldAt(f, 13));
    cell.rsrqDb = level(fieldAt(f, 14));
    cell.rssiDbm = level(fieldAt(f, 15));
    cell.sinrDb = level(fieldAt(f, 16));
}

NeighbourCellFields lteNeighbour(const Fields& f)
{
    NeighbourCellFields cell;
    cell.rat = "LTE";
    cell.channel = decimalValue(fieldAt(f, 2));
    cell.pci = decimalValue(fieldAt(f, 3));
    // Quality comes before power here, the reverse of the serving line, where RSRP is field 13 and
    // RSRQ field 14.
    cell.rsrqDb = level(fieldAt(f, 4));
    cell.rsrpDbm = level(fieldAt(f, 5));
    return cell;
}

NeighbourCellFields gsmNeighbour(const Fields& f)
{
    NeighbourCellFields cell;
    cell.rat = "GSM";
    // The two layouts differ only in their length, so the count must be checked before any
    // position is used: 13 fields go this way, 11 the other. Field 2 is the MCC in the long layout
    // and the channel in the short one. MCC and MNC are not stored.
    if (f.size() >= gsmNeighbourFieldsWithMcc) {
        cell.lac = hexValue(fieldAt(f, 4));
        cell.cellId = hexValue(fieldAt(f, 5));
        cell.bsic = decimalValue(fieldAt(f, 6));
        cell.channel = decimalValue(fieldAt(f, 7));
        cell.rxlevDbm = gsmRxlevDbm(decimalValue(fieldAt(f, 8)));
        cell.c1 = decimalValue(fieldAt(f, 9));
        cell.c2 = decimalValue(fieldAt(f, 10));
    } else {
        cell.channel = decimalValue(fieldAt(f, 2));
        cell.bsic = decimalValue(fieldAt(f, 8));
        cell.rxlevDbm = gsmRxlevDbm(decimalValue(fieldAt(f, 9)));
    }
    return cell;
}

// A neighbour read only as far as its radio and channel (the first field after the radio in
// every layout).
NeighbourCellFields otherRadioNeighbour(std::string_view rat, const Fields& f)
{
    NeighbourCellFields cell;
    cell.rat = std::string(rat);
    cell.channel = decimalValue(fieldAt(f, 2));
    return cell;
}

} // namespace

ServingCellFields parseQuectelServingCell(std::string_view line)
{
    ServingCellFields cell;
    const std::optional<std::string_view> body = answerBody(line, "+QENG:");
    if (!body)
        return cell;
    const Fields fields = splitFields(*body);
    if (fieldAt(fields, 0) != "servingcell")
        return cell;
    // Set before a reader is chosen, because readGsmServing looks at it to decide on timing
    // advance and receive quality. For a radio without a reader it stays the only field filled.
    cell.state = stateText(fieldAt(fields, 1));
    const std::string_view rat = fieldAt(fields, 2);
    if (rat == "GSM")
        readGsmServing(fields, cell);
    else if (rat == "WCDMA")
        readWcdmaServing(fields, cell);
    else if (isLteLayout(rat))
        readLteServing(fields, cell);
    return cell;
}

std::optional<NeighbourCellFields> parseQuectelNeighbourCell(std::string_view line)
{
    const std::optional<std::string_view> body = answerBody(line, "+QENG:");
    if (!body)
        return std::nullopt;
    const Fields fields = splitFields(*body);
    const std::string_view kind = fieldAt(fields, 0);
    const std::string_view rat = fieldAt(fields, 1);
    // The full LTE neighbour layout is used only for these two kinds; under the plain kind an LTE
    // line is trusted no further than its channel.
    const bool intraOrInter = kind == "neighbourcell intra" || kind == "neighbourcell inter";
    if (!intraOrInter && kind != "neighbourcell")
        return std::nullopt;
    if (isLteLayout(rat))
        return intraOrInter ? lteNeighbour(fields) : otherRadioNeighbour("LTE", fields);
    // WCDMA is accepted under all three kinds, since only the channel is read.
    if (rat == "WCDMA")
        return otherRadioNeighbour("UMTS", fields);
    // A GSM line marked intra or inter matches neither GSM layout and falls through to no result.
    if (rat == "GSM" && !intraOrInter)
        return gsmNeighbour(fields);
    return std::nullopt;
}
