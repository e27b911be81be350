#pragma once

#include "sim/ModemDialect.h"
#include "sim/ModemRadio.h"
#include "sim/SimulatorOptions.h"
#include "sim/SubscriberIdentity.h"

#include <string>
#include <vector>

// Writes the information lines of a cellular module's answers from what its radio hears, in the formats
// of the dialect: identification, operator, registration, signal quality and the maker's
// engineering lines. No framing and no result code: the caller adds those. All answers of a
// step describe the same serving cell.
class ModemAnswerBuilder {
  public:
    enum class Domain { Circuit, Packet, Eps }; // +CREG, +CGREG, +CEREG

    ModemAnswerBuilder(const SimulatorOptions& options, const ModemRadio& radio,
                       const SubscriberIdentity& identity);

    std::string maker() const;
    std::string model() const;
    std::string revision() const;
    std::string imei() const;

    // +COPS? with the operator as long name (0), short name (1) or number (2).
    std::string operatorLine(int format) const;
    // +CREG? and the like, with <n> as the module was told.
    std::string registrationLine(Domain domain, int mode) const;
    // The unsolicited form, "+CREG: <stat>[,...]", sent on its own; empty for mode 0.
    std::string registrationUrc(Domain domain, int mode) const;
    std::string signalQualityLine() const;
    std::string extendedSignalQualityLine() const;
    std::string quectelIndicationUrc() const;

    std::vector<std::string> quectelServingCell() const;
    std::vector<std::string> quectelNeighbourCells() const;
    std::string simcomSystemInformation() const;
    std::vector<std::string> simcomEngineeringLines(bool on) const;

  private:
    // Null while there is no service.
    const RadioCell* servingCell() const;
    std::string registrationFields(Domain domain) const;
    std::string quectelGsmLevel(int dBm) const;
    std::string quectelGsmServing(const RadioCell& cell) const;
    std::string quectelLteServing(const RadioCell& cell) const;
    std::string simcomGsm(const RadioCell& cell) const;
    std::string simcomLte(const RadioCell& cell) const;

    const SimulatorOptions& options_;
    const ModemRadio& radio_;
    const SubscriberIdentity& identity_;
};
