/*
 * Turns the state of the simulated radio into answer text, field by field, in the format of the
 * chosen dialect. The public methods ask servingCell() first where the answer depends on service,
 * and give the dialect's no-service form when it is null. Small helpers do the padding, hex,
 * quoting and joining, so a field's width and letter case are decided where it is written. Nothing
 * here changes the radio or the options: the same state gives the same text, and the caller has to
 * advance the radio between steps.
 */
#include "sim/ModemAnswerBuilder.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

namespace {

constexpr const char* kOperatorNumber = "26201";
constexpr const char* kOperatorLong = "Telekom.de";
constexpr const char* kOperatorShort = "TDG";
constexpr int kActGsm = 0;
constexpr int kActLte = 7;
constexpr int kStatHome = 1;
constexpr int kStatNotRegistered = 0;
constexpr int kStatSearching = 2;
// The lowest level at which a cell may be used. The LTE lines give the margin above it: a level of
// -100 dBm is written as 24.
constexpr int kLteQRxLevMinDbm = -124;

struct Identification {
    ModemDialect dialect;
    const char* maker;
    const char* model;
    const char* revision;
    const char* imeiPrefix; // the first digits of the type allocation code
};

// The first row also serves a dialect that has no row of its own, so its place matters.
const Identification identifications[] = {
    {ModemDialect::Generic, "Telit", "LE910C1-EU", "25.21.660", "35"},
    {ModemDialect::Quectel, "Quectel", "EC25", "EC25EFAR06A09M4G", "86"},
    // This module puts the command's prefix before its revision.
    {ModemDialect::SimcomCpsi, "SIMCOM INCORPORATED", "SIMCOM_SIM7600E-H", "+CGMR: LE20B04SIM7600M22", "86"},
    {ModemDialect::SimcomCeng, "SIMCOM INCORPORATED", "SIMCOM_SIM800L", "Revision:1418B04SIM800L24", "86"},
};

const Identification& identificationOf(ModemDialect dialect)
{
    for (const Identification& row : identifications) {
        if (row.dialect == dialect) {
            return row;
        }
    }
    return identifications[0];
}

// Pads with zeros to at least the given digits and does not cut longer values: 0x1A2 with 4 digits
// gives 01A2. The buffer holds the 16 digits a 64-bit value can need.
std::string hex(long long value, int digits, bool upper = true)
{
    char text[24];
    std::snprintf(text, sizeof text, upper ? "%0*llX" : "%0*llx", digits, value);
    return text;
}

std::string padded(int value, int digits)
{
    char text[24];
    std::snprintf(text, sizeof text, "%0*d", digits, value);
    return text;
}

// Puts commas between fields. An empty field later in the list keeps its place, so a, nothing, b
// gives "a,,b", but an empty first field would vanish with its comma. Callers therefore start with
// a field that has text.
std::string joined(std::initializer_list<std::string> fields)
{
    std::string text;
    for (const std::string& field : fields) {
        if (!text.empty()) {
            text += ',';
        }
        text += field;
    }
    return text;
}

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

std::string number(long long value)
{
    return std::to_string(value);
}

// The ARFCN alone tells the GSM band here; both ends of the range belong to DCS 1800.
bool isDcs1800(int arfcn)
{
    return arfcn >= 512 && arfcn <= 885;
}

// 27.007 +CSQ <rssi>: 0 is -113 dBm or less, 31 is -51 dBm or more, in 2 dB steps.
int csqIndex(int dBm)
{
    // -85 dBm gives 28 / 2 = 14. The clamp catches levels outside the scale, so -120 dBm gives 0.
    return std::clamp((dBm + 113) / 2, 0, 31);
}

// Computes the check digit to append to digits. Doubling starts with the last digit, because the
// check digit will stand to its right. For "35": 5 doubles to 10, which counts as 1, plus 3 makes
// 4, so the check digit is 6.
int luhnDigit(const std::string& digits)
{
    int sum = 0;
    for (size_t i = 0; i < digits.size(); ++i) {
        int digit = digits[digits.size() - 1 - i] - '0';
        if (i % 2 == 0) {
            digit *= 2;
            digit = digit > 9 ? digit - 9 : digit;
        }
        sum += digit;
    }
    // The outer remainder turns 10 into 0 when the sum is a multiple of ten.
    return (10 - sum % 10) % 10;
}

} // namespace

ModemAnswerBuilder::ModemAnswerBuilder(const SimulatorOptions& options, const ModemRadio& radio,
                                       const SubscriberIdentity& identity)
    : options_(options), radio_(radio), identity_(identity)
{
}

// The one place where the noService option takes effect for the answers; callers have to test for
// null before they use the cell.
const RadioCell* ModemAnswerBuilder::servingCell() const
{
    return options_.noService ? nullptr : &radio_.serving();
}

std::string ModemAnswerBuilder::maker() const
{
    return identificationOf(options_.dialect).maker;
}

std::string ModemAnswerBuilder::model() const
{
    return identificationOf(options_.dialect).model;
}

std::string ModemAnswerBuilder::revision() const
{
    return identificationOf(options_.dialect).revision;
}

// Fills the maker's prefix up to 14 digits from the same positions of the subscriber's IMEISV and
// adds the check digit, 15 in all. With a prefix of two digits, positions 2 to 13 are taken. The
// IMEISV holds digit values, not characters, hence the added '0'.
std::string ModemAnswerBuilder::imei() const
{
    std::string digits = identificationOf(options_.dialect).imeiPrefix;
    for (size_t i = digits.size(); i < 14; ++i) {
        digits += static_cast<char>('0' + identity_.imeisv()[i]);
    }
    return digits + static_cast<char>('0' + luhnDigit(digits));
}

std::string ModemAnswerBuilder::operatorLine(int format) const
{
    const RadioCell* cell = servingCell();
    if (!cell) {
        return "+COPS: 0";
    }
    const std::string numeric = cell->mcc + cell->mnc;
    // A network the module has no name for is shown by its number in every format.
    const std::string names[] = {numeric == kOperatorNumber ? kOperatorLong : numeric,
                                 numeric == kOperatorNumber ? kOperatorShort : numeric, numeric};
    // The clamp keeps the index inside names. Format 2 on an LTE cell of network 26201 gives
    // +COPS: 0,2,"26201",7.
    return "+COPS: " + joined({"0", number(format), quoted(names[std::clamp(format, 0, 2)]),
                               number(cell->isLte() ? kActLte : kActGsm)});
}

// "<stat>[,<lac>,<ci>,<AcT>]" as this module writes them.
std::string ModemAnswerBuilder::registrationFields(Domain domain) const
{
    const RadioCell* cell = servingCell();
    // Without service the status stands alone, with no location after it.
    if (!cell) {
        return number(kStatSearching);
    }
    // EPS registration exists on LTE alone, so on a GSM cell the module reports itself as not
    // registered there while the other two domains are at home.
    if (domain == Domain::Eps && !cell->isLte()) {
        return number(kStatNotRegistered);
    }
    const std::string area = quoted(hex(cell->areaCode, 4));
    // An LTE cell identity has 28 bits and takes seven hex digits, a GSM one has 16 bits and takes
    // four.
    const std::string id = quoted(hex(cell->cellId, cell->isLte() ? 7 : 4));
    const std::string act = number(cell->isLte() ? kActLte : kActGsm);
    if (options_.dialect == ModemDialect::Generic) {
        // This module puts a blank after each comma.
        return number(kStatHome) + ", " + area + ", " + id + ", " + act;
    }
    return joined({number(kStatHome), area, id, act});
}

namespace {

const char* registrationPrefix(ModemAnswerBuilder::Domain domain)
{
    switch (domain) {
    case ModemAnswerBuilder::Domain::Circuit: return "+CREG: ";
    case ModemAnswerBuilder::Domain::Packet: return "+CGREG: ";
    case ModemAnswerBuilder::Domain::Eps: return "+CEREG: ";
    }
    return "";
}

// Only the status until the module was told to give the location (mode 2 and up).
std::string withoutLocation(const std::string& fields)
{
    // Without a comma, find() gives npos and the whole text, which is then just the status, is
    // kept.
    return fields.substr(0, fields.find(','));
}

} // namespace

// Writes the mode before the status, as the answer to a query does: mode 0 at home gives "+CREG:
// 0,1", or "+CREG: 0, 1" in the generic dialect. The separator has to match the blanks that
// registrationFields() uses.
std::string ModemAnswerBuilder::registrationLine(Domain domain, int mode) const
{
    const std::string fields = registrationFields(domain);
    const std::string separator = options_.dialect == ModemDialect::Generic ? ", " : ",";
    return registrationPrefix(domain) + number(mode) + separator +
           (mode >= 2 ? fields : withoutLocation(fields));
}

// Leaves the mode out, which is what sets it apart from the answer to a query: at home, mode 1
// gives "+CREG: 1". The empty text for mode 0 tells the caller to send nothing.
std::string ModemAnswerBuilder::registrationUrc(Domain domain, int mode) const
{
    if (mode == 0) {
        return {};
    }
    const std::string fields = registrationFields(domain);
    return registrationPrefix(domain) + (mode >= 2 ? fields : withoutLocation(fields));
}

std::string ModemAnswerBuilder::signalQualityLine() const
{
    const RadioCell* cell = servingCell();
    if (!cell) {
        return "+CSQ: 99,99";
    }
    // On LTE the index comes from the RSSI, since levelDbm is the RSRP there, which is far lower
    // than the RSSI of the same cell.
    const int rssi = csqIndex(cell->isLte() ? cell->rssiDbm : cell->levelDbm);
    // The error rate is known just during a GSM connection; 99 stands for unknown.
    const int ber = !cell->isLte() && radio_.connected() ? radio_.rxQual() : 99;
    return "+CSQ: " + joined({number(rssi), number(ber)});
}

std::string ModemAnswerBuilder::extendedSignalQualityLine() const
{
    const RadioCell* cell = servingCell();
    if (!cell) {
        return "+CESQ: 99,99,255,255,255,255";
    }
    if (cell->isLte()) {
        // LTE fills the last two fields, and the GSM and UMTS ones hold their "unknown" values. An
        // RSRQ of -10 dB gives 20 and an RSRP of -95 dBm gives 46, each clamped to the ends of its
        // scale.
        const int rsrq = std::clamp((cell->rsrqDb + 20) * 2, 0, 34);
        const int rsrp = std::clamp(cell->levelDbm + 141, 0, 97);
        return "+CESQ: " + joined({"99", "99", "255", "255", number(rsrq), number(rsrp)});
    }
    const int ber = radio_.connected() ? radio_.rxQual() : 99;
    return "+CESQ: " + joined({number(cell->rxLevIndex()), number(ber), "255", "255", "255", "255"});
}

std::string ModemAnswerBuilder::quectelIndicationUrc() const
{
    // Cuts the six characters "+CSQ: ", so "+CSQ: 14,99" becomes +QIND: "csq",14,99. A change to
    // that prefix has to be made here too.
    const std::string quality = signalQualityLine().substr(6);
    return "+QIND: \"csq\"," + quality;
}

// Gives the level as the options ask: -80 is written as it is, or as index 31, counted from -111
// dBm and held between 0 and 63.
std::string ModemAnswerBuilder::quectelGsmLevel(int dBm) const
{
    return number(options_.quectelRxlevIndex ? std::clamp(dBm + 111, 0, 63) : dBm);
}

std::vector<std::string> ModemAnswerBuilder::quectelServingCell() const
{
    const RadioCell* cell = servingCell();
    if (!cell) {
        return {"+QENG: \"servingcell\",\"SEARCH\""};
    }
    return {cell->isLte() ? quectelLteServing(*cell) : quectelGsmServing(*cell)};
}

std::string ModemAnswerBuilder::quectelGsmServing(const RadioCell& cell) const
{
    const bool connected = radio_.connected();
    // These fields are the same idle and connected. The band field is "0" for DCS 1800 and "-" for
    // other channels.
    const std::string head =
        joined({"+QENG: \"servingcell\"", quoted(connected ? "CONNECT" : "NOCONN"), "\"GSM\"", cell.mcc,
                cell.mnc, hex(cell.areaCode, 4), hex(cell.cellId, 4), number(cell.bsic), number(cell.arfcn),
                isDcs1800(cell.arfcn) ? "0" : "-", quectelGsmLevel(cell.levelDbm)});
    // The idle tail has 16 fields, like the connected one below, so a reader that counts positions
    // finds the same layout. Values that exist just during a connection are dashes.
    if (!connected) {
        return head + "," +
               joined({"255", "255", "0", number(cell.c1()), number(cell.c2()), "1", "-", "-", "-", "-", "-",
                       "-", "-", "-", "-", "\"-\""});
    }
    const std::string level = quectelGsmLevel(cell.levelDbm);
    const std::string quality = number(radio_.rxQual());
    return head + "," +
           joined({"10", level, "0", number(cell.c1()), number(cell.c2()), "1", number(cell.arfcn), "3",
                   number(radio_.timingAdvance()), "0", "0", level, level, quality, quality, "\"AMR_FR\""});
}

// The cell identity is written without leading zeros, unlike in the registration answers, while
// the area code keeps four digits. The one bandwidth code fills two fields. The last field, the
// margin above the minimum level, is a dash during a connection.
std::string ModemAnswerBuilder::quectelLteServing(const RadioCell& cell) const
{
    const bool connected = radio_.connected();
    return joined({"+QENG: \"servingcell\"", quoted(connected ? "CONNECT" : "NOCONN"), "\"LTE\"", "\"FDD\"",
                   cell.mcc, cell.mnc, hex(cell.cellId, 1), number(cell.pci), number(cell.earfcn),
                   number(cell.band), number(cell.bandwidthCode), number(cell.bandwidthCode),
                   hex(cell.areaCode, 4), number(cell.levelDbm), number(cell.rsrqDb), number(cell.rssiDbm),
                   number(cell.sinrDb), connected ? "-" : number(cell.levelDbm - kLteQRxLevMinDbm)});
}

// Lists the cells in the layout that fits the serving cell's technology. On GSM that means GSM
// neighbours alone; on LTE the cells of the same frequency come first, then those of other
// frequencies, then GSM. Without service the list is empty.
std::vector<std::string> ModemAnswerBuilder::quectelNeighbourCells() const
{
    const RadioCell* serving = servingCell();
    std::vector<std::string> lines;
    if (!serving) {
        return lines;
    }
    if (!serving->isLte()) {
        for (const RadioCell* cell : radio_.gsmNeighbours()) {
            lines.push_back(
                joined({"+QENG: \"neighbourcell\"", "\"GSM\"", cell->mcc, cell->mnc, hex(cell->areaCode, 4),
                        hex(cell->cellId, 4), number(cell->bsic), number(cell->arfcn),
                        quectelGsmLevel(cell->levelDbm), number(cell->c1()), number(cell->c2()), "-", "-"}));
        }
        return lines;
    }
    for (const bool intra : {true, false}) {
        for (const RadioCell* cell : radio_.lteNeighbours(intra)) {
            const std::string measured = joined(
                {number(cell->earfcn), number(cell->pci), number(cell->rsrqDb), number(cell->levelDbm),
                 number(cell->rssiDbm), number(cell->sinrDb), number(cell->levelDbm - kLteQRxLevMinDbm)});
            // Cells on band 20 get the lower reselection priority, 3 instead of 5.
            const std::string priority = number(cell->band == 20 ? 3 : 5);
            lines.push_back(intra ? "+QENG: \"neighbourcell intra\",\"LTE\"," + measured + "," +
                                        joined({priority, "52", "8", "62"})
                                  : "+QENG: \"neighbourcell inter\",\"LTE\"," + measured + "," +
                                        joined({priority, "6", "10"}));
        }
    }
    for (const RadioCell* cell : radio_.gsmNeighbours()) {
        // The limit counts the LTE lines too, so seven of them leave room for three GSM cells. The
        // LTE lines themselves are not limited.
        if (lines.size() >= 10) {
            break;
        }
        lines.push_back(joined({"+QENG: \"neighbourcell\"", "\"GSM\"", number(cell->arfcn), "1", "8", "8",
                                "255", isDcs1800(cell->arfcn) ? "0" : "-", number(cell->bsic),
                                quectelGsmLevel(cell->levelDbm), number(cell->c1())}));
    }
    return lines;
}

std::string ModemAnswerBuilder::simcomSystemInformation() const
{
    const RadioCell* cell = servingCell();
    if (!cell) {
        return "+CPSI: NO SERVICE,Online";
    }
    return cell->isLte() ? simcomLte(*cell) : simcomGsm(*cell);
}

// The area code is lower-case hex after 0x, as in 0x01a2, but the cell identity is decimal. The
// band name follows the ARFCN in the same field, after a blank.
std::string ModemAnswerBuilder::simcomGsm(const RadioCell& cell) const
{
    const std::string band = isDcs1800(cell.arfcn) ? " DCS 1800" : " EGSM 900";
    return "+CPSI: " +
           joined({"GSM", "Online", cell.mcc + "-" + cell.mnc, "0x" + hex(cell.areaCode, 4, false),
                   number(cell.cellId), number(cell.arfcn) + band, number(cell.levelDbm), "0",
                   number(cell.c1()) + "-" + number(cell.c2())});
}

std::string ModemAnswerBuilder::simcomLte(const RadioCell& cell) const
{
    // Switches RSRQ, RSRP and RSSI together between the tenths and the whole values; the last
    // field, the SINR, stays as it is.
    const bool tenths = options_.simcomTenths;
    return "+CPSI: " +
           joined({"LTE", "Online", cell.mcc + "-" + cell.mnc, "0x" + hex(cell.areaCode, 4, false),
                   number(cell.cellId), number(cell.pci), "EUTRAN-BAND" + number(cell.band),
                   number(cell.earfcn), number(cell.bandwidthCode), number(cell.bandwidthCode),
                   number(tenths ? cell.rsrqTenths : cell.rsrqDb),
                   number(tenths ? cell.rsrpTenths : cell.levelDbm),
                   number(tenths ? cell.rssiTenths : cell.rssiDbm), number(cell.sinrDb)});
}

// Answers with one status line when the mode is off. When it is on, the status line comes first,
// then the serving cell as number 0 and the neighbours from 1 up; without service the status line
// stays alone.
std::vector<std::string> ModemAnswerBuilder::simcomEngineeringLines(bool on) const
{
    const RadioCell* serving = servingCell();
    if (!on) {
        return {"+CENG: 0,0"};
    }
    std::vector<std::string> lines{"+CENG: 1,1"};
    if (!serving) {
        return lines;
    }
    // One pair of quotes encloses all the fields, not each of them. The received level appears
    // twice, and the country and network codes stand before the cell identity.
    lines.push_back("+CENG: 0,\"" +
                    joined({padded(serving->arfcn, 4), padded(serving->rxLevIndex(), 2),
                            padded(radio_.rxQual(), 2), serving->mcc, serving->mnc, padded(serving->bsic, 2),
                            hex(serving->cellId, 4, false), padded(serving->rxLevIndex(), 2), "05",
                            hex(serving->areaCode, 4, false), number(radio_.timingAdvance())}) +
                    "\"");
    int k = 1;
    for (const RadioCell* cell : radio_.gsmNeighbours()) {
        // The order differs from the serving cell's line: the cell identity comes before the
        // country and network codes, and there is no quality or timing advance.
        lines.push_back(
            "+CENG: " + number(k++) + ",\"" +
            joined({padded(cell->arfcn, 4), padded(cell->rxLevIndex(), 2), padded(cell->bsic, 2),
                    hex(cell->cellId, 4, false), cell->mcc, cell->mnc, hex(cell->areaCode, 4, false)}) +
            "\"");
    }
    return lines;
}
