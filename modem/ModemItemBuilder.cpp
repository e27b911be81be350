#include "modem/ModemItemBuilder.h"

#include "modem/CellFields.h"
#include "modem/IdentityAnswer.h"
#include "modem/OperatorAnswer.h"
#include "modem/QuectelEngineeringAnswer.h"
#include "modem/RegistrationAnswer.h"
#include "modem/SignalAnswer.h"
#include "modem/SimcomEngineeringAnswer.h"
#include "platform/TextFormat.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

namespace {

using Items = std::vector<ModemItem>;
using Neighbours = std::vector<std::optional<NeighbourCellFields>>;

// AcT of 3GPP TS 27.007 as net.act text and as cell.rat.
struct AccessTechnology {
    std::string_view act;
    std::string_view rat;
};

// The position in the table is the AcT number itself, so rows must keep their order and a new one
// goes at the end: 7 gives "LTE" for both texts, while 13 gives "EN-DC" as net.act but "LTE" as
// cell.rat. The rat texts also steer registrationForArea, which compares them with "LTE" and "NR".
constexpr std::array<AccessTechnology, 14> accessTechnologies = {{
    {"GSM", "GSM"},
    {"GSM compact", "GSM"},
    {"UMTS", "UMTS"},
    {"EGPRS", "GSM"},
    {"HSDPA", "UMTS"},
    {"HSUPA", "UMTS"},
    {"HSPA", "UMTS"},
    {"LTE", "LTE"},
    {"EC-GSM-IoT", "GSM"},
    {"NB-IoT", "LTE"},
    {"LTE-5GC", "LTE"},
    {"NR", "NR"},
    {"NG-RAN", "NR"},
    {"EN-DC", "LTE"},
}};

// <stat> of +CREG, +CGREG and +CEREG; 6 to 10 are the SMS-only and emergency variants.
constexpr std::array<std::string_view, 6> registrationStates = {
    "not registered", "home", "searching", "denied", "unknown", "roaming",
};
constexpr int highestOtherRegistrationState = 10;

// The registration in force for each of the three domains. A member is empty when there was
// neither a URC nor a good polled answer, and its reg.* item is then blank.
struct Registrations {
    std::optional<RegistrationFields> cs;  // +CREG
    std::optional<RegistrationFields> ps;  // +CGREG
    std::optional<RegistrationFields> eps; // +CEREG
};

// Gives a null pointer for an absent AcT and for one past the end of the table (14 and up).
// Callers must test for it and then leave the text blank.
const AccessTechnology* accessTechnology(std::optional<int> act)
{
    if (!act || *act >= static_cast<int>(accessTechnologies.size()))
        return nullptr;
    return &accessTechnologies[static_cast<std::size_t>(*act)];
}

// Numbers inside the table give their own text, the rest up to 10 give "other", and larger ones
// give the blank: 5 is "roaming", 7 is "other", 11 is empty.
std::string registrationText(const std::optional<RegistrationFields>& registration)
{
    if (!registration || !registration->stat)
        return {};
    const int stat = *registration->stat;
    if (stat < static_cast<int>(registrationStates.size()))
        return std::string(registrationStates[static_cast<std::size_t>(stat)]);
    return stat <= highestOtherRegistrationState ? "other" : "";
}

// The overloads are chosen by the exact optional type of the field, so append functions can pass
// fields of different widths alike. In each of them an empty optional becomes the empty text,
// which blanks the item; a zero is a value and is written as "0".
std::string numberText(std::optional<std::int64_t> value)
{
    return value ? std::to_string(*value) : std::string();
}

std::string numberText(std::optional<int> value)
{
    return value ? std::to_string(*value) : std::string();
}

std::string numberText(std::optional<double> value)
{
    return value ? formatModemNumber(*value) : std::string();
}

// Without an index the item is a scalar; only the nb.* items pass one.
void add(Items& items, std::string_view id, std::string value, int index = ModemItem::kScalarIndex)
{
    items.push_back({std::string(id), index, std::move(value)});
}

// The first line of a good answer that starts with `prefix`.
std::optional<std::string_view> answerLine(const std::optional<ModemAnswer>& answer, std::string_view prefix)
{
    // Three outcomes are kept apart: nullopt for an answer that is missing or failed, an empty
    // view for a good answer without such a line, and otherwise the line from its prefix on. The
    // view points into the answer's own strings, so the cycle must outlive it.
    if (!answer || !answer->ok())
        return std::nullopt;
    for (const std::string& line : answer->lines) {
        std::string_view text(line);
        // A line of blanks only makes find_first_not_of return npos; the min turns that into the
        // whole length, because remove_prefix must not go past the end.
        text.remove_prefix(std::min(text.find_first_not_of(" \t"), text.size()));
        if (text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin()))
            return text;
    }
    return std::string_view();
}

OperatorFields operatorOf(const ModemCycle& cycle)
{
    const std::optional<std::string_view> line = answerLine(cycle.cops, "+COPS:");
    return line ? parseOperator(*line) : OperatorFields();
}

// A URC that came after the polled answer takes its place; an error or time-out holds nothing.
std::optional<RegistrationFields> registrationOf(const std::optional<ModemAnswer>& answer,
                                                 const std::optional<std::string>& urc,
                                                 std::string_view prefix)
{
    // The URC is looked at before the answer, so it counts even when the query itself failed or
    // timed out. It is parsed in its own form because its fields are laid out differently from
    // those of a polled answer.
    if (urc)
        return parseRegistration(*urc, prefix, RegistrationForm::Unsolicited);
    const std::optional<std::string_view> line = answerLine(answer, prefix);
    if (!line)
        return std::nullopt;
    return parseRegistration(*line, prefix, RegistrationForm::Polled);
}

Registrations registrationsOf(const ModemCycle& cycle)
{
    return {registrationOf(cycle.creg, cycle.cregUrc, "+CREG:"),
            registrationOf(cycle.cgreg, cycle.cgregUrc, "+CGREG:"),
            registrationOf(cycle.cereg, cycle.ceregUrc, "+CEREG:")};
}

// Takes the first line that yields a technology or a state. A state alone is enough, so that
// cell.state survives when there is no cell to describe and the other fields come from the
// fallback.
ServingCellFields quectelServingCell(const ModemAnswer& answer)
{
    for (const std::string& line : answer.lines) {
        ServingCellFields cell = parseQuectelServingCell(line);
        if (!cell.rat.empty() || !cell.state.empty())
            return cell;
    }
    return {};
}

ServingCellFields simcomCengServingCell(const ModemAnswer& answer)
{
    for (const std::string& line : answer.lines) {
        SimcomCengLine ceng = parseSimcomCengLine(line);
        // Cell number 0 marks the serving cell. A line without a number holds an empty optional,
        // which never equals 0, so it is passed over.
        if (ceng.cell == 0)
            return ceng.serving;
    }
    return {};
}

// What the dialect's engineering answer says of the serving cell; no fields when it was not
// asked or failed.
ServingCellFields engineeringServingCell(const ModemCycle& cycle)
{
    // The first good answer in this order decides, even if its parser finds nothing in it; the
    // later ones are then not consulted.
    if (cycle.qengServing && cycle.qengServing->ok())
        return quectelServingCell(*cycle.qengServing);
    if (cycle.cpsi && cycle.cpsi->ok()) {
        const std::optional<std::string_view> line = answerLine(cycle.cpsi, "+CPSI:");
        // The answer is known to be good here, so a missing +CPSI: line shows up as an empty view,
        // and the parser gets empty text.
        return parseSimcomCpsi(line.value_or(std::string_view()));
    }
    if (cycle.ceng && cycle.ceng->ok())
        return simcomCengServingCell(*cycle.ceng);
    return {};
}

// Returns a reference into `registrations`, not a copy: fallBackServingCell compares its address
// to learn which registration was chosen. The result may be an empty optional.
const std::optional<RegistrationFields>& registrationForArea(const Registrations& registrations,
                                                             std::string_view rat)
{
    if (rat == "LTE" || rat == "NR")
        return registrations.eps;
    // Area and cell are taken from one registration together, so +CGREG is used only if it holds
    // both. An unknown technology (empty `rat`) also ends up here.
    if (registrations.ps && registrations.ps->holdsAreaAndCell())
        return registrations.ps;
    return registrations.cs;
}

// The serving cell from +COPS and the registration answers, for an engineering answer that
// holds none; its state, where it gave one, stays.
ServingCellFields fallBackServingCell(const std::string& state, const OperatorFields& oper,
                                      const Registrations& registrations)
{
    ServingCellFields cell;
    cell.state = state;
    // The technology must be settled before the registration is chosen, as the choice depends on
    // it. With AcT 7 cell.rat is "LTE" and the area comes from +CEREG; with AcT 2 it is "UMTS" and
    // the area comes from +CGREG or +CREG.
    if (const AccessTechnology* act = accessTechnology(oper.act))
        cell.rat = std::string(act->rat);
    const NumericOperator numeric = splitNumericOperator(oper.oper);
    cell.mcc = numeric.mcc;
    cell.mnc = numeric.mnc;
    const std::optional<RegistrationFields>& registration = registrationForArea(registrations, cell.rat);
    if (!registration)
        return cell;
    // The same area field of a registration is a tracking area for +CEREG and a location area for
    // the other two. Only one of cell.tac and cell.lac is filled; the other stays blank.
    if (&registration == &registrations.eps)
        cell.tac = registration->area;
    else
        cell.lac = registration->area;
    cell.cellId = registration->cell;
    return cell;
}

Neighbours quectelNeighbours(const ModemAnswer& answer)
{
    // Neighbours get their indexes in the order of the lines. Lines that don't parse as a
    // neighbour leave no gap, unlike in simcomCengNeighbours.
    Neighbours neighbours;
    for (const std::string& line : answer.lines) {
        if (std::optional<NeighbourCellFields> cell = parseQuectelNeighbourCell(line))
            neighbours.push_back(std::move(cell));
    }
    return neighbours;
}

// Neighbour <k> goes to index k - 1; a <k> that is not listed leaves its index blank.
Neighbours simcomCengNeighbours(const ModemAnswer& answer)
{
    Neighbours neighbours;
    for (const std::string& line : answer.lines) {
        SimcomCengLine ceng = parseSimcomCengLine(line);
        // Cell 0 must be skipped before the subtraction below: it is the serving cell, and 0 - 1
        // would become a huge index.
        if (!ceng.cell || *ceng.cell == 0)
            continue;
        const auto index = static_cast<std::size_t>(*ceng.cell - 1);
        // Growing fills the new places with empty optionals. With only cells 1 and 3 listed the
        // list has size 3, and index 1 stays empty and is delivered blank. If a number comes
        // twice, the later line wins.
        if (neighbours.size() <= index)
            neighbours.resize(index + 1);
        neighbours[index] = std::move(ceng.neighbour);
    }
    return neighbours;
}

// Empty when no neighbour answer is good; cycleItems then blanks the indexes delivered before.
Neighbours neighboursOf(const ModemCycle& cycle)
{
    if (cycle.qengNeighbour && cycle.qengNeighbour->ok())
        return quectelNeighbours(*cycle.qengNeighbour);
    if (cycle.ceng && cycle.ceng->ok())
        return simcomCengNeighbours(*cycle.ceng);
    return {};
}

void appendIdentityItems(Items& items, std::string maker, std::string model, std::string revision,
                         std::string imei, std::string dialect)
{
    add(items, "modem.maker", std::move(maker));
    add(items, "modem.model", std::move(model));
    add(items, "modem.revision", std::move(revision));
    add(items, "modem.imei", std::move(imei));
    add(items, "modem.dialect", std::move(dialect));
}

// An AcT outside the table blanks net.act but leaves net.operator as it is.
void appendNetworkItems(Items& items, const OperatorFields& oper)
{
    const AccessTechnology* act = accessTechnology(oper.act);
    add(items, "net.operator", oper.oper);
    add(items, "net.act", act ? std::string(act->act) : std::string());
}

void appendRegistrationItems(Items& items, const Registrations& registrations)
{
    add(items, "reg.cs", registrationText(registrations.cs));
    add(items, "reg.ps", registrationText(registrations.ps));
    add(items, "reg.eps", registrationText(registrations.eps));
}

// Absent answers come in as default-constructed fields, so those defaults must convert to empty
// optionals for the items to be blank.
void appendSignalItems(Items& items, const CsqFields& csq, const CesqFields& cesq)
{
    add(items, "sig.csq_dbm", numberText(csqRssiDbm(csq.rssi)));
    add(items, "sig.ber", numberText(csqBer(csq.ber)));
    add(items, "sig.rxlev_dbm", numberText(cesqRxlevDbm(cesq.rxlev)));
    add(items, "sig.rscp_dbm", numberText(cesqRscpDbm(cesq.rscp)));
    add(items, "sig.ecno_db", numberText(cesqEcnoDb(cesq.ecno)));
    add(items, "sig.rsrq_db", numberText(cesqRsrqDb(cesq.rsrq)));
    add(items, "sig.rsrp_dbm", numberText(cesqRsrpDbm(cesq.rsrp)));
}

// Both an engineering answer and the fallback arrive here in the same structure. The fallback
// fills only the technology, state, operator codes, area and cell id, so channel, band and the
// measurements are then blank.
void appendCellItems(Items& items, const ServingCellFields& cell)
{
    add(items, "cell.rat", cell.rat);
    add(items, "cell.state", cell.state);
    add(items, "cell.mcc", cell.mcc);
    add(items, "cell.mnc", cell.mnc);
    add(items, "cell.lac", numberText(cell.lac));
    add(items, "cell.tac", numberText(cell.tac));
    add(items, "cell.id", numberText(cell.cellId));
    add(items, "cell.channel", numberText(cell.channel));
    add(items, "cell.band", cell.band);
    add(items, "cell.bsic", numberText(cell.bsic));
    add(items, "cell.pci", numberText(cell.pci));
    add(items, "cell.rxlev_dbm", numberText(cell.rxlevDbm));
    add(items, "cell.rsrp_dbm", numberText(cell.rsrpDbm));
    add(items, "cell.rsrq_db", numberText(cell.rsrqDb));
    add(items, "cell.rssi_dbm", numberText(cell.rssiDbm));
    add(items, "cell.sinr_db", numberText(cell.sinrDb));
    add(items, "cell.c1", numberText(cell.c1));
    add(items, "cell.c2", numberText(cell.c2));
    add(items, "cell.ta", numberText(cell.ta));
    add(items, "cell.rxqual", numberText(cell.rxqual));
}

// Writes one whole row of the neighbour vectors. Each id carries the same index, so a row can't
// keep a value from the neighbour that held that index before.
void appendNeighbourItems(Items& items, const NeighbourCellFields& cell, int index)
{
    add(items, "nb.rat", cell.rat, index);
    add(items, "nb.channel", numberText(cell.channel), index);
    add(items, "nb.bsic", numberText(cell.bsic), index);
    add(items, "nb.pci", numberText(cell.pci), index);
    add(items, "nb.lac", numberText(cell.lac), index);
    add(items, "nb.id", numberText(cell.cellId), index);
    add(items, "nb.rxlev_dbm", numberText(cell.rxlevDbm), index);
    add(items, "nb.rsrp_dbm", numberText(cell.rsrpDbm), index);
    add(items, "nb.rsrq_db", numberText(cell.rsrqDb), index);
    add(items, "nb.c1", numberText(cell.c1), index);
    add(items, "nb.c2", numberText(cell.c2), index);
}

// Neighbours 0 to `count` - 1, blank past the end of `neighbours`.
void appendNeighbourRange(Items& items, const Neighbours& neighbours, int count)
{
    // One blank neighbour serves both for the gaps inside the list and for the indexes past its
    // end.
    const NeighbourCellFields blank;
    for (int index = 0; index < count; ++index) {
        const auto position = static_cast<std::size_t>(index);
        const bool listed = position < neighbours.size() && neighbours[position].has_value();
        appendNeighbourItems(items, listed ? *neighbours[position] : blank, index);
    }
}

// A null pointer, a failed answer and a good one without identity text are not told apart by the
// caller; the first two give the blank here.
std::string identityOf(const ModemAnswer* answer, std::string_view prefix)
{
    if (answer == nullptr || !answer->ok())
        return {};
    return identityText(answer->lines, prefix);
}

} // namespace

std::vector<ModemItem> ModemItemBuilder::cycleItems(const ModemCycle& cycle)
{
    Items items;
    const OperatorFields oper = operatorOf(cycle);
    const Registrations registrations = registrationsOf(cycle);
    appendNetworkItems(items, oper);
    appendRegistrationItems(items, registrations);
    const std::optional<std::string_view> csq = answerLine(cycle.csq, "+CSQ:");
    const std::optional<std::string_view> cesq = answerLine(cycle.cesq, "+CESQ:");
    appendSignalItems(items, csq ? parseCsq(*csq) : CsqFields(), cesq ? parseCesq(*cesq) : CesqFields());

    // The test is on the technology, not on the state: an answer that gave only a state has it
    // carried over into the fallback cell, while everything else in it is replaced.
    ServingCellFields serving = engineeringServingCell(cycle);
    if (serving.rat.empty())
        serving = fallBackServingCell(serving.state, oper, registrations);
    appendCellItems(items, serving);

    const Neighbours neighbours = neighboursOf(cycle);
    const int count = static_cast<int>(neighbours.size());
    // The range must reach as far as the previous delivery. After 5 neighbours, a cycle with 2
    // writes indexes 0 to 4, of which 2 to 4 are blank; the next cycle with 2 writes only 0 and 1.
    // The 1 keeps index 0 present when there were none at all.
    appendNeighbourRange(items, neighbours, std::max({count, deliveredNeighbours_, 1}));
    // Stored only after the range is written, since the old count is needed for it. Gaps count
    // too, as this is the length of the list and not the number of cells found.
    deliveredNeighbours_ = count;
    return items;
}

// Leaves the neighbour count alone, so it can be called at any point between cycles.
std::vector<ModemItem> ModemItemBuilder::identityItems(const ModemAnswer* maker, const ModemAnswer* model,
                                                       const ModemAnswer* revision, const ModemAnswer* serial,
                                                       ModemDialect dialect) const
{
    Items items;
    appendIdentityItems(items, identityOf(maker, "+CGMI"), identityOf(model, "+CGMM"),
                        identityOf(revision, "+CGMR"), identityOf(serial, "+CGSN"),
                        std::string(dialectText(dialect)));
    return items;
}

// Covers what identityItems and cycleItems deliver between them, by running the same append
// functions on default-constructed fields. A new item added to one of those functions is therefore
// blanked here too; a new append function must be called here as well.
std::vector<ModemItem> ModemItemBuilder::blankItems()
{
    Items items;
    appendIdentityItems(items, {}, {}, {}, {}, {});
    appendNetworkItems(items, OperatorFields());
    appendRegistrationItems(items, Registrations());
    appendSignalItems(items, CsqFields(), CesqFields());
    appendCellItems(items, ServingCellFields());
    // Uses the remembered count before it is reset: after 3 neighbours, indexes 0 to 2 are
    // blanked. A second call in a row writes index 0 only.
    appendNeighbourRange(items, Neighbours(), std::max(deliveredNeighbours_, 1));
    deliveredNeighbours_ = 0;
    return items;
}

std::string formatModemNumber(double value)
{
    return TextFormat::shortestDecimal(value);
}
